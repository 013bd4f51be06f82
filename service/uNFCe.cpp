#include "uNFCe.h"

#include "VelBase.h"
#include "VelNFe.h"
#include "VelNFeConfiguracoes.h"
#include "VelDANFCeRptFr.h"
#include "VelDANFCeRptFrA4.h"
#include "VelMemoryBudget.h"
#include "VelNFeNotasFiscais.h"
#include "VelParada.h"
#include "VelPrintServer.h"
#include "uDownload.h"

#include <QFileInfo>

namespace {

const char16_t* const ItensDANFCe[] = {
    u"DANFCe Resumido",
    u"DANFCe Detalhado",
    u"DANFCe Detalhado em papel A4",
    u"Não imprimir",
};

// The variant the dialog preselects: the detailed 80 mm receipt.
constexpr int VarianteDetalhada = 1;

// Logo box of the 80 mm receipt when a logo file is given, in pixels.
constexpr int AlturaLogo = 100;
constexpr int LarguraLogo = 506;

QString textoDoErro(const std::exception& Erro) {
  if (const auto* erro = dynamic_cast<const Exception*>(&Erro))
    return erro->Message();
  return QString::fromUtf8(Erro.what());
}

// A whole decimal number, or Padrao when Texto is not one.
int inteiroOuPadrao(const QString& Texto, int Padrao) {
  bool ok = false;
  const int valor = Texto.toInt(&ok, 10);
  return ok ? valor : Padrao;
}

bool arquivoExiste(const QString& Caminho) {
  return !Caminho.isEmpty() && QFileInfo(Caminho).isFile();
}

// The print server's error when a receipt print would find no printer: no
// queue named on the component or kept by the engine's printer, and no
// default destination.
void exigirImpressora(const TVelDFeReport& Componente) {
  if (Componente.Impressora.trimmed().isEmpty() &&
      VelReceiptEnginePrinter().PrinterName.trimmed().isEmpty() && VelImpressoraPadrao().isEmpty())
    throw Exception(QString::fromUtf16(ErroSemImpressoraPadrao));
}

// Margins of a receipt component's design, in millimetres.
struct TMargens {
  double Inferior, Superior, Esquerda, Direita;
};
constexpr TMargens Margens80mm = {0.8, 0.8, 0.6, 3.0};
constexpr TMargens MargensA4 = {10, 10, 15, 10};

// The design settings of a receipt component: its margins, and what both
// components share (logo box, decimals, no receipt kind until a print sets
// one).
void configurarDesenho(TVelDFeDANFeReport& Componente, const TMargens& Margens) {
  Componente.MargemInferior = Margens.Inferior;
  Componente.MargemSuperior = Margens.Superior;
  Componente.MargemEsquerda = Margens.Esquerda;
  Componente.MargemDireita = Margens.Direita;
  TExpandeLogoMarcaConfig& logo = Componente.ExpandeLogoMarcaConfig();
  logo.Altura = 0;
  logo.Esquerda = 0;
  logo.Topo = 0;
  logo.Largura = 0;
  logo.Dimensionar = false;
  logo.Esticar = true;
  TCasasDecimais& casas = Componente.CasasDecimais();
  casas.Formato = tdetInteger;
  casas.SetqCom(2);
  casas.SetvUnCom(2);
  casas.MaskqCom = QStringLiteral(",0.00");
  casas.MaskvUnCom = QStringLiteral(",0.00");
  Componente.SetTipoDANFE(tiSemGeracao);
}

// Sets the in-progress flag for the life of the object.
class TEmAndamento {
public:
  explicit TEmAndamento(std::atomic<bool>& Flag) : FFlag(Flag) { FFlag = true; }
  ~TEmAndamento() { FFlag = false; }
  TEmAndamento(const TEmAndamento&) = delete;
  TEmAndamento& operator=(const TEmAndamento&) = delete;

private:
  std::atomic<bool>& FFlag;
};

// Empties the invoice list when the object goes.
class TEsvaziarAoFim {
public:
  explicit TEsvaziarAoFim(TNotasFiscais& Notas) : FNotas(Notas) {}
  ~TEsvaziarAoFim() { FNotas.Clear(); }
  TEsvaziarAoFim(const TEsvaziarAoFim&) = delete;
  TEsvaziarAoFim& operator=(const TEsvaziarAoFim&) = delete;

private:
  TNotasFiscais& FNotas;
};

} // namespace

QStringList OpcoesDANFCe() {
  QStringList opcoes;
  for (const char16_t* item : ItensDANFCe)
    opcoes << QString::fromUtf16(item);
  return opcoes;
}

// The invoice component and the receipt components, the receipts declared
// last so that they unlink themselves before the invoice component goes.
struct TVelImpressaoNFCe::TComponentes {
  TVelNFe VelNFe;
  TVelNFeDANFCeRpt VelNFeDANFCeRpt;
  TVelNFeDANFCeRptA4 VelNFeDANFCeRptA4;

  TComponentes() {
    TConfiguracoesNFe& configuracoes = *VelNFe.Configuracoes();
    TGeralConfNFe& geral = configuracoes.Geral();
    geral.SetSSLLib(libWinCrypt);
    geral.SetSSLCryptLib(cryWinCrypt);
    geral.SetSSLHttpLib(httpWinHttp);
    geral.SetSSLXmlSignLib(xsLibXml2);
    geral.SetSalvar(false);
    geral.SetFormatoAlerta(QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."));
    geral.SetModeloDF(moNFCe);
    geral.SetVersaoQRCode(veqr000);
    configuracoes.Arquivos().SetSalvar(false);
    TWebServicesConf& webServices = configuracoes.WebServices();
    webServices.SetUF(QStringLiteral("RO"));
    webServices.SetAguardarConsultaRet(0);
    webServices.SetQuebradeLinha(QStringLiteral("|"));
    webServices.SetVisualizar(false);
    configuracoes.Certificados().SetVerificarValidade(false);
    configuracoes.RespTec().SetIdCSRT(0);

    TVelNFeDANFCeRpt& rpt = VelNFeDANFCeRpt;
    configurarDesenho(rpt, Margens80mm);
    rpt.LarguraBobina = 300;
    rpt.TamanhoLogoHeight = 0;
    rpt.TamanhoLogoWidth = 0;
    rpt.FonteLinhaItem.Name = QStringLiteral("Lucida Console");
    rpt.FonteLinhaItem.Size = 9;

    configurarDesenho(VelNFeDANFCeRptA4, MargensA4);
  }
};

TVelImpressaoNFCe::TVelImpressaoNFCe(const IVelConfiguracao& Configuracao, IVelLogDiario& Log,
                                     IVelOperador& Operador,
                                     std::atomic<bool>& ImpressaoEmAndamento)
    : FConfiguracao(Configuracao),
      FLog(Log),
      FOperador(Operador),
      FImpressaoEmAndamento(ImpressaoEmAndamento),
      F(std::make_unique<TComponentes>()) {}

TVelImpressaoNFCe::~TVelImpressaoNFCe() = default;

void TVelImpressaoNFCe::Executar(
    const std::function<void(TVelNFe&, TVelNFeDANFCeRpt&, TVelNFeDANFCeRptA4&)>& Trabalho) {
  std::lock_guard<std::mutex> trava(FLock);
  Trabalho(F->VelNFe, F->VelNFeDANFCeRpt, F->VelNFeDANFCeRptA4);
}

void TVelImpressaoNFCe::ImprimirNFCe(const QString& XML, const QString& NomeSistema,
                                     const QString& Usuario, const QString&,
                                     const QString& QtdImpressao,
                                     const TTentativasNFCe& Tentativas) {
  // A count no sale needs would print for as long as it lasts, every other
  // request dropped meanwhile: it is refused before anything is fetched.
  if (inteiroOuPadrao(QtdImpressao, 1) > MaximoCopiasNFCe) {
    FLog.GravarLogSemFalha(QStringLiteral("QtdImpressao: ") + TextoParaLog(QtdImpressao));
    FLog.GravarLogSemFalha(QString::fromUtf16(VelRecusaPedido) +
                           QStringLiteral("QtdImpressao acima do limite de %1 cópias")
                               .arg(MaximoCopiasNFCe));
    return;
  }

  // Each attempt ends within its time-outs, so a server that never answers
  // fails it and the request's hold ends with its attempts. The lock is
  // taken inside each attempt, never during the waits.
  BaixarComTentativas(
      XML, TimeOutConexaoDownload, TimeOutLeituraDownload, QString::fromUtf16(PrefixoErroNFCe),
      [&](TVelHttpResposta& Resposta) {
        imprimirCopias(Resposta.Corpo, NomeSistema, Usuario, QtdImpressao);
      },
      [this](const QString& Linha) { FLog.GravarLog(Linha); }, Tentativas.EntreTentativasMs,
      Tentativas.Tentativas);
}

void TVelImpressaoNFCe::imprimirCopias(const QByteArray& Corpo, const QString& NomeSistema,
                                       const QString& Usuario, const QString& QtdImpressao) {
  std::lock_guard<std::mutex> trava(FLock);

  // The invoices of this body only. A body without one (an error page, a
  // text that is no invoice) must not print an empty receipt.
  TNotasFiscais& notas = *F->VelNFe.NotasFiscais();
  notas.Clear();
  // Once the copies end, whatever way they end, the list lets the body's
  // invoices go: their texts and some of their lists (an item's name, the
  // authorised downloaders, a volume's seals) are as long as the body made
  // them, whatever the reader's limits.
  const TEsvaziarAoFim esvaziar(notas);
  if (!notas.LoadFromStream(Corpo, false))
    throw Exception(QStringLiteral("Nenhuma NFCe carregada"));

  // The copies.
  const int copias = inteiroOuPadrao(QtdImpressao, 1);
  FLog.GravarLogSemFalha(QStringLiteral("QtdImpressao: ") + TextoParaLog(QtdImpressao));

  // New requests are dropped until the copies end.
  const TEmAndamento emAndamento(FImpressaoEmAndamento);
  // Counted down, so that a count of INT_MAX ends without overflow.
  for (int restantes = copias; restantes > 0; --restantes) {
    const TConfiguracao configuracao = FConfiguracao.Configuracao();
    FD01_ImprimirDANFCe(NomeSistema, Usuario, configuracao.ImpressoraPadrao,
                        configuracao.CaminhoLogotipo, QStringLiteral("Detalhada"));
  }
}

void TVelImpressaoNFCe::FD01_ImprimirDANFCe(const QString& NomeSistema,
                                            const QString& NomeUsuario,
                                            const QString& NomeImpressora,
                                            const QString& CaminhoLogoMarca, const QString&) {
  TVelNFe& velNFe = F->VelNFe;
  TVelNFeDANFCeRpt& rpt = F->VelNFeDANFCeRpt;
  TVelNFeDANFCeRptA4& rptA4 = F->VelNFeDANFCeRptA4;
  const TConfiguracao configuracao = FConfiguracao.Configuracao();
  const double margemEsquerda = inteiroOuPadrao(configuracao.MargemEsquerda, 2);
  const double margemDireita = inteiroOuPadrao(configuracao.MargemDireita, 2);

  // The 80 mm component, linked both ways.
  rpt.SetVelNFe(&velNFe);
  rpt.Sistema = NomeSistema;
  rpt.Usuario = NomeUsuario;
  if (arquivoExiste(CaminhoLogoMarca)) {
    rpt.TamanhoLogoHeight = AlturaLogo;
    rpt.TamanhoLogoWidth = LarguraLogo;
    rpt.Logo = CaminhoLogoMarca;
  }
  rpt.ImprimeDescAcrescItem = true;
  rpt.SetTipoDANFE(tiNFCe);
  rpt.MargemEsquerda = margemEsquerda;
  rpt.MargemDireita = margemDireita;
  rpt.Cancelada = false;
  rpt.ViaConsumidor = true;

  // One variant: 0 summary 80 mm, 1 detailed 80 mm, 2 A4; anything else
  // prints nothing. Only the lowest 8 bits of the index count.
  const auto ImprimirVarianteDANFCe = [&](int Indice) {
    switch (static_cast<quint8>(Indice)) {
    case 0:
      // Printer, preview and logo as earlier prints left them.
      velNFe.SetDANFE(&rpt);
      exigirImpressora(rpt);
      rpt.ImprimirDANFEResumido(nullptr);
      break;
    case 1:
      if (!NomeImpressora.isEmpty()) {
        rpt.MostraPreview = false;
        rpt.Impressora = NomeImpressora;
      } else {
        rpt.MostraPreview = true;
      }
      velNFe.SetDANFE(&rpt);
      if (arquivoExiste(CaminhoLogoMarca)) {
        rpt.TamanhoLogoHeight = AlturaLogo;
        rpt.TamanhoLogoWidth = LarguraLogo;
        rpt.ImprimeNomeFantasia = false;
      } else {
        rpt.ImprimeNomeFantasia = true;
      }
      rpt.ImprimeQRCodeLateral = true;
      rpt.ImprimeDescAcrescItem = false;
      rpt.ImprimeItens = true;
      rpt.Site = QString::fromUtf16(SiteDANFCe);
      rpt.Email = QString::fromUtf16(EmailDANFCe);
      rpt.FonteTributos = QStringLiteral("IBPT");
      rpt.ImprimeCodigoEan = true;
      rpt.SetImprimeEmUmaLinha(false);
      exigirImpressora(rpt);
      rpt.ImprimirDANFE(nullptr);
      break;
    case 2:
      rptA4.SetVelNFe(&velNFe);
      rptA4.Sistema = NomeSistema;
      rptA4.Usuario = NomeUsuario;
      rptA4.MargemEsquerda = margemEsquerda;
      rptA4.MargemDireita = margemDireita;
      if (arquivoExiste(CaminhoLogoMarca))
        rptA4.Logo = CaminhoLogoMarca;
      rptA4.ImprimeDescAcrescItem = true;
      rptA4.SetTipoDANFE(tiNFCe);
      rptA4.Cancelada = false;
      rptA4.ViaConsumidor = true;
      velNFe.SetDANFE(&rptA4);
      if (!NomeImpressora.isEmpty()) {
        rptA4.MostraPreview = false;
        rptA4.Impressora = NomeImpressora;
      }
      exigirImpressora(rptA4);
      velNFe.NotasFiscais()->Imprimir();
      break;
    default:
      break;
    }
  };

  // The calling system named: the detailed receipt, no questions; its
  // error is the operator's to see (and the log's), not the request's.
  if (!NomeSistema.isEmpty()) {
    QString erro;
    try {
      ImprimirVarianteDANFCe(VarianteDetalhada);
    } catch (const std::exception& e) {
      erro = QStringLiteral("Ocorreu o seguinte erro: ") + textoDoErro(e);
    }
    if (erro.isEmpty())
      return;
    FLog.GravarLogSemFalha(TextoParaLog(erro));
    // A print the program's stop cut short is not printed: the request
    // says so instead of ending as shown to the operator.
    if (VelParadaVencida())
      throw EVelParada();
    try {
      FOperador.MostrarErro(erro);
    } catch (const std::exception&) {
      // No screen to show it on: the log holds it.
    }
    return;
  }

  // Otherwise the operator picks the variant of this copy.
  try {
    int escolha = VarianteDetalhada;
    if (FOperador.Escolher(QString(), OpcoesDANFCe(), escolha))
      ImprimirVarianteDANFCe(escolha);
  } catch (const EVelParada&) {
    throw;
  } catch (const std::exception& e) {
    const QString texto = textoDoErro(e);
    if (texto == QString::fromUtf16(ErroSemImpressoraPadrao))
      throw Exception(QString::fromUtf16(ErroSemImpressora));
    throw Exception(QStringLiteral("Ocorreu o seguinte erro: ") + texto);
  }
}
