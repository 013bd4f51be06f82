// The NF-e form of the settings tree: the model, layout and QR-code
// settings with the consumer security code in Geral, and the NF-e folders in
// Arquivos. Its INI section is "NFe" and its services table "VelNFeServicos".
#pragma once

#include "VelDFeConfiguracoes.h"
#include "fisConversaoNFe.h"

#include <QString>

// General settings of the NF-e component.
class TGeralConfNFe : public TGeralConf {
  Q_OBJECT
public:
  // Default of CSCFixoContingencia.
  static const QString CSCFixoContingenciaPadrao;

  explicit TGeralConfNFe(TConfiguracoes& AConfiguracoes);

  // Default moNFe.
  TfisModeloDF ModeloDF() const { return FModeloDF; }
  void SetModeloDF(TfisModeloDF Value);
  // The model's code as a number (55 or 65).
  int ModeloDFCodigo() const { return FModeloDFCodigo; }

  // Default ve400.
  TfisVersaoDF VersaoDF() const { return FVersaoDF; }
  void SetVersaoDF(TfisVersaoDF Value) { FVersaoDF = Value; }

  // Default false.
  bool AtualizarXMLCancelado() const { return FAtualizarXMLCancelado; }
  void SetAtualizarXMLCancelado(bool Value) { FAtualizarXMLCancelado = Value; }

  // The consumer security code's id. Default empty (and it stays empty until
  // set). A different value is read as a non-negative integer (0 when it is
  // not one) and zero-filled to 6 digits; a longer number keeps its first
  // six digits: "12" gives "000012", "abc" "000000". A secret: never written
  // to an INI file.
  QString IdCSC() const { return FIdCSC; }
  void SetIdCSC(const QString& Value);

  // The consumer security code. Default empty; a different value is trimmed.
  // A secret: never written to an INI file.
  QString CSC() const { return FCSC; }
  void SetCSC(const QString& Value);

  // The fixed two-digit piece of the security code built when CSC is empty.
  // Default "00". The digits of the value, left-filled with "0" to two (a
  // longer run keeps its first two). A secret: never written to an INI file.
  QString CSCFixoContingencia() const { return FCSCFixoContingencia; }
  void SetCSCFixoContingencia(const QString& Value);

  // Default veqr200.
  TfisVersaoQrCode VersaoQRCode() const { return FVersaoQRCode; }
  void SetVersaoQRCode(TfisVersaoQrCode Value) { FVersaoQRCode = Value; }

  // Default true.
  bool CamposFatObrigatorios() const { return FCamposFatObrigatorios; }
  void SetCamposFatObrigatorios(bool Value) { FCamposFatObrigatorios = Value; }

  // Default fgtNunca (INI key "TagNT2018005").
  TForcarGeracaoTag ForcarGerarTagRejeicao938() const { return FForcarGerarTagRejeicao938; }
  void SetForcarGerarTagRejeicao938(TForcarGeracaoTag Value) { FForcarGerarTagRejeicao938 = Value; }

  // The general settings, then, when From is an NF-e group, these.
  void Assign(const TGeralConf& From) override;
  // Leaves out IdCSC, CSC and CSCFixoContingencia.
  void GravarIni(TMemIniFile& AIni) const override;
  void LerIni(const TMemIniFile& AIni) override;

private:
  TfisModeloDF FModeloDF = moNFe;
  int FModeloDFCodigo = 55;
  TfisVersaoDF FVersaoDF = ve400;
  bool FAtualizarXMLCancelado = false;
  QString FIdCSC;
  QString FCSC;
  QString FCSCFixoContingencia;
  TfisVersaoQrCode FVersaoQRCode = veqr200;
  bool FCamposFatObrigatorios = true;
  TForcarGeracaoTag FForcarGerarTagRejeicao938 = fgtNunca;
};

// File settings of the NF-e component.
class TArquivosConfNFe : public TArquivosConf {
  Q_OBJECT
public:
  explicit TArquivosConfNFe(TConfiguracoes& AConfiguracoes);

  // Defaults false.
  bool EmissaoPathNFe() const { return FEmissaoPathNFe; }
  void SetEmissaoPathNFe(bool Value) { FEmissaoPathNFe = Value; }
  bool SalvarEvento() const { return FSalvarEvento; }
  void SetSalvarEvento(bool Value) { FSalvarEvento = Value; }
  bool SalvarApenasNFeProcessadas() const { return FSalvarApenasNFeProcessadas; }
  void SetSalvarApenasNFeProcessadas(bool Value) { FSalvarApenasNFeProcessadas = Value; }
  bool NormatizarMunicipios() const { return FNormatizarMunicipios; }
  void SetNormatizarMunicipios(bool Value) { FNormatizarMunicipios = Value; }

  // Defaults empty.
  QString PathNFe() const { return FPathNFe; }
  void SetPathNFe(const QString& Value) { FPathNFe = Value; }
  QString PathInu() const { return FPathInu; }
  void SetPathInu(const QString& Value) { FPathInu = Value; }
  QString PathEvento() const { return FPathEvento; }
  void SetPathEvento(const QString& Value) { FPathEvento = Value; }
  QString PathArquivoMunicipios() const { return FPathArquivoMunicipios; }
  void SetPathArquivoMunicipios(const QString& Value) { FPathArquivoMunicipios = Value; }

  // GetPath from PathNFe with the literal and model name "NFe" for 55,
  // "NFCe" for 65 and, for 0 (or any other number), the owner's model name,
  // "NFe" without owner.
  QString GetPathNFe(TDateTime Data = 0, const QString& CNPJ = QString(),
                     const QString& IE = QString(), int Modelo = 0);
  // GetPath from PathInu with the literal "Inu" and today's date.
  QString GetPathInu(const QString& CNPJ = QString(), const QString& IE = QString());
  // GetPath from PathEvento with the literal "Evento", then, with
  // AdicionarLiteral, a folder named after the event type (created).
  QString GetPathEvento(TfisTpEvento tipoEvento, const QString& CNPJ = QString(),
                        const QString& IE = QString(), TDateTime Data = 0);

  // The file settings, then, when From is an NF-e group, these.
  void Assign(const TArquivosConf& From) override;
  void GravarIni(TMemIniFile& AIni) const override;
  void LerIni(const TMemIniFile& AIni) override;

private:
  bool FEmissaoPathNFe = false;
  bool FSalvarEvento = false;
  bool FSalvarApenasNFeProcessadas = false;
  bool FNormatizarMunicipios = false;
  QString FPathNFe;
  QString FPathInu;
  QString FPathEvento;
  QString FPathArquivoMunicipios;
};

// The settings tree of the NF-e component (TVelNFe::Configuracoes).
class TConfiguracoesNFe : public TConfiguracoes {
  Q_OBJECT
public:
  // As TConfiguracoes, with the NF-e Geral and Arquivos groups, SessaoIni
  // "NFe" and WebServices.ResourceName "VelNFeServicos".
  explicit TConfiguracoesNFe(QObject* AOwner = nullptr);

  TGeralConfNFe& Geral() const { return static_cast<TGeralConfNFe&>(TConfiguracoes::Geral()); }
  TArquivosConfNFe& Arquivos() const {
    return static_cast<TArquivosConfNFe&>(TConfiguracoes::Arquivos());
  }
};
