// The list of loaded invoices of the NF-e component (TVelNFe::NotasFiscais):
// cuts a downloaded XML text holding one or more NF-e / NFC-e documents
// (bare NFe elements, or nfeProc / procNFe envelopes with their protocol)
// into NotaFiscal items, reads each into its TNFe model, and hands the loaded
// invoices to the component's receipt printer.
//
// Threads: the list, its notes and the component take no lock of their own.
// The request service holds the one mutex that serialises the invoice load
// and print (the invoice list and both receipt components) around the whole
// Clear - LoadFromStream - print sequence; any other caller must hold it too.
#pragma once

#include "VelBase.h"
#include "fisNFe.h"
#include "fisNFeR.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>


class IVelDFeDANFeReport;
class TConfiguracoesNFe;
class TVelNFe;
class TNotasFiscais;

// One loaded invoice: its model, the reader bound to it, and its XML.
class NotaFiscal {
public:
  // A new note whose model is preset from the component's configuration:
  // model and layout version, environment and emission type, outgoing
  // invoice paid at sight, "VelNFe" as issuing program, Brazil (1058) as the
  // issuer's and the recipient's country, "SEM NUMERO" as the issuer's house
  // number, and the receipt kind of the linked receipt printer, if any.
  explicit NotaFiscal(TNotasFiscais& Collection);
  NotaFiscal(const NotaFiscal&) = delete;
  NotaFiscal& operator=(const NotaFiscal&) = delete;

  TNFe& NFe() { return FNFe; }
  const TNFe& NFe() const { return FNFe; }
  TConfiguracoesNFe& Configuracoes() const { return FConfiguracoes; }

  // Copies the model (its lists item by item) and the texts of Source.
  void Assign(const NotaFiscal& Source);

  // Reads one invoice text into NFe() and keeps it as XMLOriginal. The text
  // is taken as UTF-8 bytes held one per character when every character is
  // one Windows-1252 byte and those bytes form valid UTF-8, with or without
  // a UTF-8 declaration (but not when it declares another encoding);
  // otherwise its characters are the text itself.
  // Entities are decoded, the NF-e namespace attribute removed and the rest
  // read by TNFeR, whose exceptions pass through (the model keeps what was
  // read). Returns true.
  bool LerXML(const QString& AXML);

  // The note's XML as UTF-8 bytes held one per character, beginning with an
  // XML declaration. SetXMLOriginal stores a text that is already such bytes
  // and declares UTF-8 as it stands, and otherwise stores the declaration
  // and the UTF-8 bytes of the text; XMLAssinado becomes the stored text
  // when it holds a signature, else empty.
  const QString& XMLOriginal() const { return FXMLOriginal; }
  void SetXMLOriginal(const QString& Value);
  // A second name of XMLOriginal whose setter reads the text (LerXML).
  const QString& XML() const { return FXMLOriginal; }
  void SetXML(const QString& Value) { LerXML(Value); }
  // The signed XML; while it is empty, reading it signs the note first.
  QString XMLAssinado();

  const QString& Alertas() const { return FAlertas; }
  const QString& ErroValidacao() const { return FErroValidacao; }
  const QString& ErroValidacaoCompleto() const { return FErroValidacaoCompleto; }
  const QString& ErroRegrasdeNegocios() const { return FErroRegrasdeNegocios; }
  const QString& NomeArq() const { return FNomeArq; }
  void SetNomeArq(const QString& Value) { FNomeArq = Value; }

  // The protocol's status code and reason, the digits of infNFe.ID, and the
  // component's verdicts on the status code.
  int cStat() const { return FNFe.procNFe.cStat; }
  QString Msg() const { return FNFe.procNFe.xMotivo; }
  QString NumID() const;
  bool Confirmada() const;
  bool Processada() const;
  bool Cancelada() const;

  // Print this note on the component's receipt printer. Raises
  // EVelNFeException "Componente DANFCe não associado." (DANFe for NF-e)
  // when no receipt printer is linked. ImprimirPDF(AStream) empties the
  // stream before the printer writes the PDF into it.
  void Imprimir();
  void ImprimirPDF();
  bool ImprimirPDF(QIODevice& AStream);

  // Signs the note through the component's signing service (the "infNFe"
  // element of "NFe"), reads the signature back into the model and, for
  // NFC-e, fills the QR-code and consultation URLs.
  void Assinar();
  // Checks the signed (else the original) XML against its schema through
  // the component's validation service; on failure sets ErroValidacao and
  // ErroValidacaoCompleto and raises EVelNFeException.
  void Validar();
  // Checks the signature through the signing service; on failure sets
  // ErroValidacao and returns false.
  bool VerificarAssinatura();
  // Checks the access key against the model; on failure sets
  // ErroRegrasdeNegocios with one line per rule broken and returns false.
  bool ValidarRegrasdeNegocios();

  // The INI form of the note and the XML and TXT writers: not available in
  // this version; each raises EVelNFeException saying so.
  bool LerArqIni(const QString& AIniString);
  QString GerarNFeIni();
  QString GerarXML();
  QString GerarTXT();

  // Saves XMLOriginal (generating it first when empty) under
  // CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo) through the
  // component's Gravar; returns its result.
  bool GravarXML(const QString& NomeArquivo = QString(), const QString& PathArquivo = QString());
  // Saves GerarTXT under the computed name with the extension ".txt".
  bool GravarTXT(const QString& NomeArquivo = QString(), const QString& PathArquivo = QString());
  // Empties the stream and writes XMLOriginal into it as 8-bit text
  // (generating it first when empty); returns true.
  bool GravarStream(QIODevice& AStream);

  // Mails the note's XML (NumID + "-nfe.xml"), the files of Anexos and, with
  // EnviaPDF and a linked receipt printer, its PDF, through the component's
  // mail service. Raises EVelNFeException "Componente VelMail não associado"
  // when the component has none.
  void EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList& sMensagem,
                   bool EnviaPDF = true, const QStringList& sCC = QStringList(),
                   const QStringList& Anexos = QStringList(),
                   const QStringList& sReplyTo = QStringList());

  // The full file name of the note: NomeArquivo, or NumID + "-nfe.xml" when
  // it is empty (EVelNFeException "ID Inválido. Impossível Salvar XML" when
  // NumID is empty); in NomeArquivo's own folder, else in PathArquivo, else
  // in the configuration's NF-e folder for this note.
  QString CalcularNomeArquivoCompleto(const QString& NomeArquivo = QString(),
                                      const QString& PathArquivo = QString());

private:
  friend class TNotasFiscais;

  // LerXML of a text whose characters are the text itself (a piece cut by
  // TNotasFiscais), or of UTF-8 bytes held one per character (Utf8Bytes).
  void lerXml(QString AXML, bool SaoBytesUtf8, const QByteArray& Utf8Bytes);
  // Stores XMLOriginal and XMLAssinado from a text of either kind.
  void guardarXml(const QString& AXML, bool SaoBytesUtf8);
  // The component's receipt printer; EVelNFeException when it has none.
  IVelDFeDANFeReport& danfe() const;
  // The NFe element of the signed (else the original) XML with its
  // namespace and declaration; empty when there is none.
  QString grupoNFe() const;
  // True when every part of the access key agrees with the model.
  bool chaveConfereComDados() const;

  TVelNFe& FVelNFe;
  TConfiguracoesNFe& FConfiguracoes;
  TNFe FNFe;
  TNFeR FNFeR;
  QString FXMLOriginal;
  // What FXMLOriginal holds, as read by lerXml, of the memory budget of the
  // request that read it (VelMemoryBudget.h).
  TVelMemoryCharge FCargaXml;
  QString FXMLAssinado;
  QString FAlertas;
  QString FErroValidacao;
  QString FErroValidacaoCompleto;
  QString FErroRegrasdeNegocios;
  QString FNomeArq;
};

// The owned list of loaded invoices, in insertion order.
class TNotasFiscais {
public:
  // The invoices one text may hold, as one authorised batch does at most.
  static constexpr int MaximoNotas = 50;

  // The list of AOwner, which must exist ("AOwner deve ser do tipo TVelNFe"
  // otherwise); it keeps AOwner's configuration tree.
  explicit TNotasFiscais(TVelNFe* AOwner);
  TNotasFiscais(const TNotasFiscais&) = delete;
  TNotasFiscais& operator=(const TNotasFiscais&) = delete;

  TVelNFe& VelNFe() const { return FVelNFe; }
  TConfiguracoesNFe& Configuracoes() const { return FConfiguracoes; }
  // The list's name for persistence and diagnostics.
  static QString NamePath() { return QStringLiteral("NotaFiscal"); }

  int Count() const { return FItems.Count(); }
  // Appends a new preset note and returns it.
  NotaFiscal* Add();
  // Inserts a new preset note at Index (0 .. Count) and returns it.
  NotaFiscal* Insert(int Index);
  // The note at Index; EListError outside 0 .. Count - 1.
  NotaFiscal* GetItem(int Index) const { return FItems.Items(Index); }
  NotaFiscal* Items(int Index) const { return FItems.Items(Index); }
  NotaFiscal* operator[](int Index) const { return FItems.Items(Index); }
  // Copies Value into the note at Index (NotaFiscal::Assign).
  void SetItem(int Index, const NotaFiscal& Value);
  // Frees every note with its model.
  void Clear() { FItems.Clear(); }

  // Loads a downloaded body as LoadFromString loads its bytes widened one
  // character per byte through Windows-1252, without making that wide text:
  // the body is decoded once. Returns Count() > 0.
  bool LoadFromStream(const QByteArray& AStream, bool AGerarNFe = false);

  // Cuts the text into invoices and appends one note per invoice, in text
  // order. The text is first decoded: UTF-8 bytes held one per character
  // (as LerXML tells them) become their text and a UTF-8 declaration is
  // dropped; other texts are taken as they stand. It is then searched as
  // Windows-1252 bytes (characters the code page lacks become "?" or their
  // base letter), in one pass from left to right: each piece ends with the
  // first "</NFe>" (exact case) after the piece before, or with the
  // "</nfeProc>" (or "</procNFe>") that follows that "</NFe>" when no other
  // "<NFe" element starts before it, so an envelope keeps its protocol and a
  // bare invoice followed by an envelope stays two invoices; blanks and
  // control characters between pieces are dropped. Each note is added
  // before it is read (LerXML), then GerarXML runs on it when AGerarNFe; an
  // error leaves the notes added so far, the failing one included, and ends
  // the load. A text that holds more than MaximoNotas invoices, or an
  // invoice beyond the reader's limits (TNFeR), raises ELimiteNFe and leaves
  // none of its notes: the piece past MaximoNotas is refused ("Documento
  // com mais de 50 notas fiscais") before it is read. So does a text whose
  // reading the memory budget refuses (EVelMemoryRefused, see TNFeR: each
  // note holds the charge of what was read into it until it goes). What
  // the load makes of the text (the decoded text, its bytes, each piece
  // while it is read, the XML each note keeps) is charged the same way as
  // it is made, and given back as each form is let go. Returns Count() > 0,
  // notes that were there before included.
  bool LoadFromString(const QString& AXMLString, bool AGerarNFe = false);

  // LoadFromStream of the file's bytes; on success NomeArq of every note
  // this call added is CaminhoArquivo. Raises Exception when the file
  // cannot be read.
  bool LoadFromFile(const QString& CaminhoArquivo, bool AGerarNFe = false);

  // Add, then LerArqIni on the new note; returns Count() > 0.
  bool LoadFromIni(const QString& AIniString);
  // Empty for an empty list, else the first note's GerarNFeIni.
  QString GerarIni();

  // The receipt printer's operations for every loaded invoice (the printer
  // takes them from the component). Each raises EVelNFeException
  // "Componente DANFE não associado." when no receipt printer is linked.
  void Imprimir();
  void ImprimirCancelado();
  void ImprimirResumido();
  void ImprimirPDF();
  void ImprimirPDF(QIODevice& AStream);
  void ImprimirResumidoPDF();
  void ImprimirResumidoPDF(QIODevice& AStream);

  // GerarXML, Assinar and Validar of every note, in order.
  void GerarNFe();
  void Assinar();
  void Validar();
  // False with "Nenhuma NFCe carregada" (NFe for NF-e) for an empty list;
  // else true when every note's signature holds, each failing note adding
  // its ErroValidacao and CR LF to Erros.
  bool VerificarAssinatura(QString& Erros);
  // True when every note passes (also for an empty list); each failing note
  // adds its ErroRegrasdeNegocios and CR LF to Erros.
  bool ValidarRegrasdeNegocios(QString& Erros);
  // GravarXML of every note with the file name and folder parts of
  // APathNomeArquivo; stops at the first false and returns it.
  bool GravarXML(const QString& APathNomeArquivo = QString());
  // The TXT of every note in one file, headed "NOTA FISCAL|" + Count;
  // false when no note gives a line.
  bool GravarTXT(const QString& APathNomeArquivo = QString());

private:
  // The component's receipt printer; EVelNFeException "Componente DANFE
  // não associado." when it has none.
  IVelDFeDANFeReport& danfe() const;
  // The cut and reading of LoadFromString, from the decoded text, which
  // this call owns and lets go, with CargaTexto its charge, as soon as its
  // bytes are made.
  bool cortar(QString Texto, TVelMemoryCharge CargaTexto, bool AGerarNFe);
  // Frees the notes from index Inicio on.
  void descartarDesde(int Inicio);
  // Runs Verificar on every note; each failing note adds its Erro and CR LF
  // to Erros. True when none failed.
  bool verificarNotas(bool (NotaFiscal::*Verificar)(), const QString& (NotaFiscal::*Erro)() const,
                      QString& Erros);

  TVelNFe& FVelNFe;
  TConfiguracoesNFe& FConfiguracoes;
  TVelObjectList<NotaFiscal> FItems{true};
};
