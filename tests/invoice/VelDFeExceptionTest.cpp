/*
 * Checks the exception hierarchy. An NF-e error is caught as a fiscal document error and keeps its
 * text in both Message() and what(). A fiscal document error built with a second argument is
 * caught as the base error. A fiscal document error never matches an NF-e handler.
 */
#include "VelDFeException.h"

#include <gtest/gtest.h>

namespace {

TEST(Excecoes, MensagemEHierarquia) {
  try {
    throw EVelNFeException("Componente DANFE não associado.");
  } catch (const EVelDFeException& e) {
    EXPECT_EQ(e.Message(), "Componente DANFE não associado.");
    EXPECT_STREQ(e.what(), "Componente DANFE não associado.");
  }

  try {
    throw EVelDFeException("ModeloDFe não pode ser vazio", 7);
  } catch (const EVelException& e) {
    EXPECT_EQ(e.Message(), "ModeloDFe não pode ser vazio");
  }

  // An NF-e error is a fiscal document error, not the other way round.
  bool pegouComoNFe = false;
  try {
    throw EVelDFeException("x");
  } catch (const EVelNFeException&) {
    pegouComoNFe = true;
  } catch (const EVelDFeException&) {
  }
  EXPECT_FALSE(pegouComoNFe);
}

}  // namespace
