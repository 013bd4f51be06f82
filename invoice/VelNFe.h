// The NF-e / NFC-e component: owns the invoice list and the NF-e
// configuration tree, keeps the two-way link to the receipt printer, names
// the document model and the NF-e namespace, answers the services-table
// lookups of its configured model, state and environment, and builds the
// consumer QR-code text and consultation address of an NFC-e.
//
// Nothing here takes a lock: the component and its list are shared by the
// callers, which serialise their use.
#pragma once

#include "VelDFe.h"
#include "fisConversaoNFe.h"
#include "VelUtilDateTime.h"

#include <QString>

#include <functional>
#include <memory>

class Currency;
class IVelDFeDANFeReport;
class TConfiguracoesNFe;
class TNFe;
class TNotasFiscais;

// A web-service request of the NF-e component: WebServices, CartaCorrecao,
// EventoNFe, InutNFe. This system has no web-service transport, so a holder
// carries no request and sending it refuses.
class TRequisicaoWebService : public TVelComponent {
  Q_OBJECT
public:
  // A holder named Nome, a child of AOwner, which sends through
  // AOwner.SSL().
  TRequisicaoWebService(TVelDFe& AOwner, const QString& Nome);

  // Hands the request to the component's transport service, which refuses
  // it: raises Exception "Comunicação com web services fiscais não
  // suportada neste sistema".
  void Enviar();

private:
  TVelDFe& FDono;
};

class TVelNFe : public TVelDFe {
  Q_OBJECT
public:
  // The component with its NF-e configuration tree, an empty invoice list
  // and the request holders CartaCorrecao, EventoNFe, InutNFe and
  // WebServices, made in this order and owned; no receipt printer linked;
  // status stIdle.
  explicit TVelNFe(QObject* AOwner = nullptr);
  // Unlinks the receipt printer, frees the list and the holders in the
  // order they were made, then (base) the service, the schema list, the
  // configuration tree and the services table.
  ~TVelNFe() override;

  // The configuration tree as the NF-e tree; never null.
  TConfiguracoesNFe* Configuracoes() const;

  // The invoice list, owned; never null.
  TNotasFiscais* NotasFiscais() const { return FNotasFiscais.get(); }

  // The web-service request holders, owned; never null.
  TRequisicaoWebService* WebServices() const { return FWebServices.get(); }
  TRequisicaoWebService* CartaCorrecao() const { return FCartaCorrecao.get(); }
  TRequisicaoWebService* EventoNFe() const { return FEventoNFe.get(); }
  TRequisicaoWebService* InutNFe() const { return FInutNFe.get(); }

  // The linked receipt printer (not owned); null when none.
  IVelDFeDANFeReport* DANFE() const { return FDANFE; }
  // Links a receipt printer both ways: the printer's VelNFe becomes this
  // component, and a printer linked before is unlinked (its VelNFe becomes
  // null). Null unlinks. Setting the printer already linked changes nothing.
  // A printer that is destroyed unlinks itself.
  void SetDANFE(IVelDFeDANFeReport* Value);

  TStatusVelNFe Status() const { return FStatus; }

  // "NFCe" for the model moNFCe, "NFe" otherwise.
  QString GetNomeModeloDFe() const override;
  // "http://www.portalfiscal.inf.br/nfe".
  QString GetNameSpaceURI() const override;
  // The schema name of a service name of the NF-e layout table; empty for
  // any other name ("URL-QRCode", "URL-ConsultaNFCe").
  QString NomeSchemaDoServico(const QString& NomeServico) const override;
  // Sends as the base does, with the status stNFeEmail while it runs (back
  // to stIdle also on error).
  void EnviarEmail(const QString& sPara, const QString& sAssunto,
                   const QStringList& sMensagem = QStringList(),
                   const QStringList& sCC = QStringList(),
                   const QStringList& Anexos = QStringList(),
                   const QByteArray* StreamNFe = nullptr, const QString& NomeArq = QString(),
                   const QStringList& sReplyTo = QStringList()) override;

  // ---- Services table of the configured model, state and environment ----

  using TVelDFe::LerServicoDeParams;
  using TVelDFe::LerVersaoDeParams;

  // The address, WSDL and SOAP action of a layout's service for
  // WebServices.UF ("SVC-AN" or "SVC-RS" in those emission types),
  // WebServices.Ambiente and the model's name; Versao is set to the
  // configured layout version and then to the version found.
  void LerServicoDeParams(TLayOut LayOutServico, double& Versao, QString& URL,
                          QString& Servico, QString& SoapAction);
  // The version found for a layout's service with the configured model,
  // state, environment and layout version, as "0.00" with ".".
  QString LerVersaoDeParams(TLayOut LayOutServico);

  // ---- Consumer QR code and consultation address ----

  // The QR-code format to use: veqr000 for layouts up to 3.10; otherwise
  // veqr100 below veqr200, else AVersaoQRCode.
  TfisVersaoQrCode AjustarVersaoQRCode(TfisVersaoQrCode AVersaoQRCode,
                                       TfisVersaoDF AVersaoXML) const;

  // The consultation address that the receipt prints, from the services
  // table section "NFCe_<state>_<P|H>" (key "URL-ConsultaNFCe" of the
  // effective QR-code version). Errors of the table lookup pass through.
  QString GetURLConsultaNFCe(int CUF, TfisTipoAmbiente TipoAmbiente, double Versao);

  // The consumer QR-code text of an NFC-e: the table's "URL-QRCode" address
  // followed by the parameters of the version 1 or version 2 format (chosen
  // by the layout Versao and Geral.VersaoQRCode) and the SHA-1 hash of the
  // parameters, the token (Geral.IdCSC) and the security code (Geral.CSC;
  // when it is empty, a code built from the key, Geral.CSCFixoContingencia
  // and the token, which never appears in the text). Only the digits of
  // AChaveNFe are used; nothing is validated. Errors of the table lookup
  // pass through.
  QString GetURLQRCode(int CUF, TfisTipoAmbiente TipoAmbiente, const QString& AChaveNFe,
                       const QString& Destinatario, TDateTime DataHoraEmissao,
                       const Currency& ValorTotalNF, const Currency& ValorTotalICMS,
                       const QString& DigestValue, double Versao);

  // ---- Status codes, schemas and keys ----

  // 100, 110, 150, 301, 302, 303.
  bool CstatConfirmada(int AValue) const;
  // The same set as CstatConfirmada.
  bool CstatProcessado(int AValue) const;
  // 101, 135, 151, 155.
  bool CstatCancelada(int AValue) const;
  // True from ve310 on, except NFC-e ve310 in the state of code 13.
  bool EhAutorizacao(TfisVersaoDF AVersao, TfisModeloDF AModelo, int AUFCodigo) const;

  // The schema of an XML text by the groups it holds.
  TSchemaNFe IdentificaSchema(const QString& AXML) const;
  // The schema file of a layout's service (LocalizarSchema); empty when the
  // layout has no schema name.
  QString GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);
  // The schema file of an event schema; empty for VersaoServico 0.
  QString GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico);
  // The 36-digit contingency key of an invoice (state, emission type,
  // recipient, total in cents, ICMS and ST flags, day, check digit).
  QString GerarChaveContingencia(const TNFe& FNFe) const;

  // ---- Event and disablement prints through the receipt printer ----
  //
  // Each calls the printer's operation with no model; without a printer
  // GerarException("Componente DANFE não associado.").
  void ImprimirEvento();
  void ImprimirEventoPDF();
  void ImprimirInutilizacao();
  void ImprimirInutilizacaoPDF();

private:
  void setStatus(TStatusVelNFe Value);
  // Runs Impressao on the linked printer; without one
  // GerarException("Componente DANFE não associado.").
  void imprimirNaImpressora(const std::function<void(IVelDFeDANFeReport&)>& Impressao);
  TfisVersaoQrCode versaoQRCodeEfetiva(double Versao) const;

  std::unique_ptr<TNotasFiscais> FNotasFiscais;
  std::unique_ptr<TRequisicaoWebService> FCartaCorrecao;
  std::unique_ptr<TRequisicaoWebService> FEventoNFe;
  std::unique_ptr<TRequisicaoWebService> FInutNFe;
  std::unique_ptr<TRequisicaoWebService> FWebServices;
  IVelDFeDANFeReport* FDANFE = nullptr;
  TStatusVelNFe FStatus = stIdle;
};
