// The two service-order documents on a 76.2 × 297 mm page: the receipt handed to
// the customer when the device is left (ppComprovanteOS_40) and the warranty
// term handed over with the repaired device (ppTermoGarantiaOS_40). Each
// fill builds its own report from the design and the request's JSON and
// returns the finished job; nothing is shared between two fills.
#pragma once

#include "uDocumento.h"

#include <memory>

// The designs, with their components' design texts.
std::unique_ptr<TVelReport> CriarComprovanteOS_40();
std::unique_ptr<TVelReport> CriarTermoGarantiaOS_40();

// How much the services band and memo of the warranty term grow per
// service, in millimetres (0.1 inch).
inline constexpr double AcrescimoPorServicoMM = 2.54;

// The service-order receipt from the main data (one object) and the
// accessories (rows of Quantidade and Acessorio_Nome; exactly "[]": none).
// Downloads the QR picture through Contexto. Raises on any error of the
// data, the download or the picture (nothing is made then).
std::unique_ptr<TVelDocumento> PreencherOSComprovante(const QString& DadosPrincipais,
                                                      const QString& DadosAcessorios,
                                                      const TVelContextoDocumento& Contexto);

// The warranty term from the main data (one object) and the services (rows
// of Servico_Descricao; empty: none; "[]" fails). Raises as the receipt.
std::unique_ptr<TVelDocumento> PreencherOSTermoGarantia(const QString& DadosPrincipais,
                                                        const QString& DadosServicos,
                                                        const TVelContextoDocumento& Contexto);
