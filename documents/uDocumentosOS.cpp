/*
 * Builds and fills the two service-order documents printed on a 76.2 mm roll: the receipt and the
 * warranty term. Each design is built in code: a shared title band with the shop, the caption, the
 * number, the QR picture and the print stamp, then a header band of caption/value rows, then empty
 * detail and footer bands. Each Preencher function makes a TVelDocumento with its own report,
 * reads the main JSON into a dataset and writes each field into the label named for it. It then
 * loads the downloaded QR picture and builds one memo from the second JSON array, charging that
 * memo's lines to the document before it grows the text. Fills find components by name, so every
 * name a fill writes must exist in its design with that type, or the fill raises.
 */
#include "uDocumentosOS.h"

#include "EuDateTime.h"
#include "VelBase.h"
#include "uJsonDataset.h"

namespace {

using TLinhas = std::vector<std::vector<TVelReportComponent*>>;

// The report's units are millimetres, so every position and size below is in mm; with zero side
// margins, LarguraPapelMM is also the width of full-row labels and rules.
constexpr double LarguraPapelMM = 76.2;
constexpr double AlturaPapelMM = 297;
constexpr double MargemVerticalMM = 6.35;
// The height of one row of 8-point text; the receipt's rows start this far apart before stacking,
// e.g. its eighth pair ("Atendente:") starts at 1 + 7 × 4 = 29.
constexpr double AlturaLinhaMM = 4;

TVelReportFont fonte(double Pontos, bool Negrito = false,
                     const QString& Nome = QStringLiteral("Arial")) {
  TVelReportFont f;
  f.Name = Nome;
  // Fonts are kept in pixels, so the point size is converted here.
  f.Size = VelPointsToPixels(Pontos);
  f.Bold = Negrito;
  return f;
}

TVelReportLabel* rotulo(TVelReportBand& Banda, const QString& Nome, const QString& Texto,
                        double Esquerda, double Topo, double Largura, double Altura,
                        const TVelReportFont& Fonte,
                        TVelTextAlign Alinhamento = TVelTextAlign::Left) {
  auto* r = Banda.Add<TVelReportLabel>(Esquerda, Topo, Largura, Altura);
  r->Name = Nome;
  r->Caption = Texto;
  r->Font = Fonte;
  r->Alignment = Alinhamento;
  return r;
}

// A label whose text wraps and whose box grows to show every line.
TVelReportLabel* rotuloQuebrado(TVelReportBand& Banda, const QString& Nome, const QString& Texto,
                                double Esquerda, double Topo, double Largura, double Altura,
                                const TVelReportFont& Fonte) {
  TVelReportLabel* r = rotulo(Banda, Nome, Texto, Esquerda, Topo, Largura, Altura, Fonte);
  r->WordWrap = true;
  r->Stretch = true;
  return r;
}

TVelReportLine* regua(TVelReportBand& Banda, double Topo, bool Dupla = false) {
  // A double rule gets a 1 mm box to hold both strokes, a single one 0.4 mm; both span the whole
  // paper width.
  auto* l = Banda.Add<TVelReportLine>(0, Topo, LarguraPapelMM, Dupla ? 1.0 : 0.4);
  l->PenWidth = 0.26;
  l->Double = Dupla;
  return l;
}

// The names of the title band's filled components of one document.
struct TNomesTitulo {
  // The two designs name the same title components differently (pp… and ppTg…), so bandaTitulo
  // takes the names from here; each field holds a string literal.
  const char* NomeFantasia;
  const char* RazaoSocial;
  const char* Endereco;
  const char* Cidade;
  const char* NumeroOS;
  const char* ImageQrCode;
  const char* Impressao;
  const char* UsuarioNome;
};

std::unique_ptr<TVelReport> novoRelatorio(const QString& Titulo) {
  auto relatorio = std::make_unique<TVelReport>();
  relatorio->Title = Titulo;
  relatorio->Units = TVelReportUnits::Millimetres;
  relatorio->PaperWidthMM = LarguraPapelMM;
  relatorio->PaperHeightMM = AlturaPapelMM;
  relatorio->MarginLeftMM = 0;
  relatorio->MarginRightMM = 0;
  relatorio->MarginTopMM = MargemVerticalMM;
  relatorio->MarginBottomMM = MargemVerticalMM;
  relatorio->Font = fonte(8);
  return relatorio;
}

// The title band both documents share: the shop, the document's caption,
// its number, the QR picture and the print stamp.
void bandaTitulo(TVelReport& Relatorio, const TNomesTitulo& N, const QString& Documento) {
  // The band's fixed height covers its last row, the stamp, which ends at 54.4 + 3.8 = 58.2 mm.
  TVelReportBand& b = *Relatorio.AddBand(TVelBandKind::Title, 58.7);
  const double w = LarguraPapelMM;
  const auto centro = TVelTextAlign::Center;
  // Each label's caption is only a placeholder, the field's own name, until the fill writes over
  // it by the component's name.
  rotulo(b, QLatin1String(N.NomeFantasia), QStringLiteral("NomeFantasia"), 0, 1, w, 5.5,
         fonte(12, true), centro);
  rotulo(b, QLatin1String(N.RazaoSocial), QStringLiteral("RazaoSocial"), 0, 7, w, 3.8, fonte(8),
         centro);
  rotulo(b, QLatin1String(N.Endereco), QStringLiteral("Endereco"), 0, 10.8, w, 3.8, fonte(8),
         centro);
  rotulo(b, QLatin1String(N.Cidade), QStringLiteral("Cidade"), 0, 14.6, w, 3.8, fonte(8), centro);
  regua(b, 18.8);
  TVelReportLabel* documento =
      rotulo(b, QStringLiteral("ppLblDocumento"), Documento, 1, 20, 47, 12, fonte(12), centro);
  documento->WordWrap = true;
  rotulo(b, QStringLiteral("ppLblNumero"), QStringLiteral("Número"), 1, 35, 20, 6.5, fonte(14));
  rotulo(b, QLatin1String(N.NumeroOS), QStringLiteral("NumeroOS"), 20, 35, 28, 6.5,
         fonte(14, true), TVelTextAlign::Right);
  auto* qr = b.Add<TVelReportPicture>(50, 19.5, 25.2, 23.7);
  qr->Name = QLatin1String(N.ImageQrCode);
  qr->Stretch = true;
  rotulo(b, QStringLiteral("ppLblAcompanhe"), QStringLiteral("Acompanhe On-Line"), 50, 43.4, 25.2,
         3.6, fonte(8, false, QStringLiteral("Arial Narrow")), centro);
  regua(b, 47.4);
  rotulo(b, QStringLiteral("ppLblGuardar"), QStringLiteral("FAVOR GUARDAR EM UM LOCAL SEGURO"), 0,
         48.2, w, 4.6, fonte(10, true), centro);
  regua(b, 53.2);
  const TVelReportFont courier = fonte(8, false, QStringLiteral("Courier New"));
  // The stamp and the user's name share one Courier row: stamp on the left 38 mm, user
  // right-aligned in the rest.
  rotulo(b, QLatin1String(N.Impressao), QStringLiteral("Impressao"), 0, 54.4, 38, 3.8, courier);
  rotulo(b, QLatin1String(N.UsuarioNome), QStringLiteral("Usuario_Nome"), 38, 54.4, 38.2, 3.8,
         courier, TVelTextAlign::Right);
}

// The empty detail and footer bands of both designs.
void bandasVazias(TVelReport& Relatorio) {
  Relatorio.AddBand(TVelBandKind::Detail, 0);
  Relatorio.AddBand(TVelBandKind::Footer, 0);
}

// Componente raises "Componente não encontrado" when no label has that name, also when the name
// belongs to a component of another type, such as the memo.
void escrever(TVelReport& Relatorio, const QString& Nome, const QString& Texto) {
  Componente<TVelReportLabel>(Relatorio, Nome).Caption = Texto;
}

} // namespace

// ---------------------------------------------------------------------------
// Service-order receipt

std::unique_ptr<TVelReport> CriarComprovanteOS_40() {
  auto relatorio = novoRelatorio(QStringLiteral("ComprovanteOS"));
  bandaTitulo(*relatorio,
              {"ppNomeFantasia", "ppRazaoSocial", "ppEndereco", "ppCidade", "ppNumeroOS",
               "ppImageQrCode", "ppImpressao", "ppUsuario_Nome"},
              QStringLiteral("COMPROVANTE DE ORDEM DE SERVIÇO"));

  // The header band starts at 82.5 mm and is set to follow its content, which EmpilharLinhas lays
  // out.
  TVelReportBand& b = *relatorio->AddBand(TVelBandKind::Header, 82.5);
  b.HeightFollowsContent = true;
  const double w = LarguraPapelMM;
  // Captions take 26 mm; values take the remaining 76.2 − 26 = 50.2 mm and wrap within it.
  const double c = 26; // caption column
  TLinhas linhas;
  double topo = 1;
  // The value's placeholder is its name less the "pp" prefix ("ppTelefone" shows "Telefone");
  // caption and value go into one row so EmpilharLinhas moves them down together.
  const auto par = [&](const char* Legenda, const char* Nome) {
    auto* legenda = rotulo(b, QString(), QString::fromUtf8(Legenda), 0, topo, c, AlturaLinhaMM,
                           fonte(8));
    auto* valor = rotuloQuebrado(b, QLatin1String(Nome), QString::fromLatin1(Nome).mid(2), c, topo,
                                 w - c, AlturaLinhaMM, fonte(8, true));
    linhas.push_back({legenda, valor});
    topo += AlturaLinhaMM;
  };
  // A full-width component as a row of its own; the next row starts below its design height.
  const auto linha = [&](TVelReportLabel* Componente) {
    linhas.push_back({Componente});
    topo += Componente->Height;
  };
  par("Emissão:", "ppDataEmissao");
  par("Cliente:", "ppCliente_Nome");
  par("Telefone:", "ppTelefone");
  par("Aparelho:", "ppAparelho_Nome");
  par("Modelo:", "ppAparelho_Modelo");
  par("Marca:", "ppAparelho_Marca");
  par("Número de Série:", "ppAparelho_NumeroSerie");
  par("Atendente:", "ppAtendente_Nome");
  linha(rotulo(b, QString(), QStringLiteral("Situação do Aparelho:"), 0, topo, w, AlturaLinhaMM,
               fonte(8, true)));
  linha(rotuloQuebrado(b, QStringLiteral("ppAparelho_Situacao"), QStringLiteral("Situacao"), 0,
                       topo, w, AlturaLinhaMM, fonte(8)));
  linha(rotulo(b, QString(), QStringLiteral("Defeito Reclamado"), 0, topo, w, AlturaLinhaMM,
               fonte(8, true)));
  linha(rotuloQuebrado(b, QStringLiteral("ppDefeitoReclamado"), QStringLiteral("Defeito"), 0,
                       topo, w, AlturaLinhaMM, fonte(8)));
  for (const char* nome :
       {"ppValorOrcamento", "ppPrevisaoOrcamento", "ppTecnico_Orcamento", "ppAviso", "ppObs"})
    linha(rotuloQuebrado(b, QLatin1String(nome), QLatin1String(nome).mid(2), 0, topo, w,
                         AlturaLinhaMM, fonte(8)));
  // The accessories memo comes last; its lines are not wrapped by character, and long ones are cut
  // by the paper.
  auto* acessorios = b.Add<TVelReportMemo>(0, topo, w, AlturaLinhaMM);
  acessorios->Name = QStringLiteral("ppMemoAcessorios");
  acessorios->Font = fonte(8);
  acessorios->CharWrap = false;
  acessorios->Stretch = true;
  linhas.push_back({acessorios});
  // Called only after every component sits at its design place, as EmpilharLinhas requires.
  EmpilharLinhas(b, std::move(linhas));

  bandasVazias(*relatorio);
  return relatorio;
}

std::unique_ptr<TVelDocumento> PreencherOSComprovante(const QString& DadosPrincipais,
                                                      const QString& DadosAcessorios,
                                                      const TVelContextoDocumento& Contexto) {
  auto documento = std::make_unique<TVelDocumento>();
  documento->TipoImpressao = QStringLiteral("OSComprovante");
  documento->Relatorio = CriarComprovanteOS_40();
  TVelReport& r = *documento->Relatorio;

  {
    // The main dataset lives only in this block; the accessories are read after it is gone.
    const TVelDataSet dados = JsonToDataset(DadosPrincipais);
    const auto campo = [&dados](const char* Nome) {
      return dados.FieldByName(QLatin1String(Nome));
    };
    // The picture is looked up before the download, so a design without it fails before anything
    // is fetched.
    TVelReportPicture& qr = Componente<TVelReportPicture>(r, QStringLiteral("ppImageQrCode"));
    // A failed download raises here, before any text is written; the picture is loaded only at the
    // end of the block.
    const TImagemBaixada imagemQrCode = BaixarImagemQrCode(dados, Contexto);

    // Each key K goes into the label "pp" + K, e.g. "Cliente_Nome" into "ppCliente_Nome".
    for (const char* chave :
         {"NomeFantasia", "RazaoSocial", "Endereco", "Cidade", "NumeroOS", "DataEmissao",
          "Cliente_Nome", "Telefone", "Aparelho_Nome", "Aparelho_Modelo", "Aparelho_Marca",
          "Aparelho_NumeroSerie", "Atendente_Nome", "Aparelho_Situacao", "DefeitoReclamado"})
      escrever(r, QStringLiteral("pp") + QLatin1String(chave), campo(chave));

    // An empty value gives a fixed sentence in place of "Valor " + the value.
    const QString valor = campo("Valor");
    escrever(r, QStringLiteral("ppValorOrcamento"),
             !valor.isEmpty() ? QStringLiteral("Valor ") + valor
                              : QStringLiteral("O valor do orçamento ainda não foi definido."));
    // The date and the time of the forecast come from two separate fields and are joined into one
    // sentence.
    escrever(r, QStringLiteral("ppPrevisaoOrcamento"),
             QStringLiteral("Previsão do Orçamento: ") +
                 FormatDateDMY(dados.AsDate(QStringLiteral("DataPrevisaoOrcamento"))) +
                 QStringLiteral(" às ") +
                 FormatTimeHM(dados.AsDateTime(QStringLiteral("HoraPrevisaoOrcamento"))) +
                 QStringLiteral(" horas"));
    escrever(r, QStringLiteral("ppTecnico_Orcamento"),
             QStringLiteral("Técnico: ") + campo("Tecnico_Nome"));
    escrever(r, QStringLiteral("ppAviso"), campo("Aviso"));
    escrever(r, QStringLiteral("ppObs"), campo("Obs"));
    escrever(r, QStringLiteral("ppImpressao"), CarimboImpressao());
    escrever(r, QStringLiteral("ppUsuario_Nome"), campo("Usuario_Nome"));
    // Loading charges the bytes to the request and raises "Imagem inválida" when they are no
    // picture; the download's own charge is held until the block ends.
    CarregarImagem(qr, imagemQrCode);
  }

  QString acessorios;
  const QString semAcessorios = QStringLiteral("Obs.: Este aparelho não acompanha acessórios.");
  // Only the exact text "[]" skips parsing; any other text is parsed, and a table with no records
  // gets the same sentence.
  if (DadosAcessorios == QLatin1String("[]")) {
    acessorios = semAcessorios;
  } else {
    TVelDataSet tabela = JsonToDataset(DadosAcessorios);
    tabela.First();
    if (tabela.RecordCount() > 0) {
      // Each accessory is a line of the memo.
      CobrarImpressao(*documento, tabela.RecordCount() * CustoLinhaDeMemo);
      acessorios = QStringLiteral("Acessórios que acompanha o aparelho:");
      // Each accessory adds the line "Quantidade Acessorio_Nome" under the heading, so the text
      // ends without a newline.
      for (; !tabela.Eof(); tabela.Next())
        acessorios += u'\n' + tabela.FieldByName(QStringLiteral("Quantidade")) + u' ' +
                      tabela.FieldByName(QStringLiteral("Acessorio_Nome"));
    } else {
      acessorios = semAcessorios;
    }
  }
  // The memo takes the whole text, one line for each newline-separated part.
  Componente<TVelReportMemo>(r, QStringLiteral("ppMemoAcessorios")).Lines = acessorios;

  // The output options are set last, once the content is in place.
  DefinirOpcoesSaida(r);
  return documento;
}

// ---------------------------------------------------------------------------
// Warranty term

namespace {
// The design heights of the services band and of its memo; the fill resets both to these values
// before adding per-service growth.
constexpr double AlturaServicosMM = 66.4;
constexpr double AlturaMemoServicosMM = 4.0;
} // namespace

std::unique_ptr<TVelReport> CriarTermoGarantiaOS_40() {
  auto relatorio = novoRelatorio(QStringLiteral("TermoGarantiaOS"));
  bandaTitulo(*relatorio,
              {"ppTgNomeFantasia", "ppTgRazaoSocial", "ppTgEndereco", "ppTgCidade",
               "ppTgNumeroOS", "ppTgImageQrCode", "ppTgImpressao", "ppTgUsuario_Nome"},
              QStringLiteral("TERMO DE GARANTIA"));

  // The band and its services memo grow with the services (see the fill);
  // what is under the memo moves down with it.
  TVelReportBand& b = *relatorio->AddBand(TVelBandKind::Header, AlturaServicosMM);
  const double w = LarguraPapelMM;
  // Unlike the receipt, the rows above the services sit at fixed coordinates; only what lies under
  // the services caption is stacked.
  const double h = AlturaLinhaMM;
  const auto f = fonte(8);
  const auto fb = fonte(8, true);
  const auto par = [&](const char* Legenda, const char* Nome, double Esquerda, double Topo,
                       double LarguraLegenda, double LarguraValor) {
    rotulo(b, QString(), QString::fromUtf8(Legenda), Esquerda, Topo, LarguraLegenda, h, f);
    rotulo(b, QLatin1String(Nome), QString(), Esquerda + LarguraLegenda, Topo, LarguraValor, h, fb);
  };
  // Two pairs share a row: the left one spans 13 + 25 = 38 mm, the right one starts at 38 and ends
  // at 38 + 15 + 23.2 = 76.2 mm.
  par("Emissão:", "ppTGDataEmissao", 0, 1, 13, 25);
  par("Conserto:", "ppTGDataConserto", 38, 1, 15, 23.2);
  par("Entrega:", "ppTGDataEntrega", 0, 5, 13, 25);
  par("Garantia: ", "ppTGDataVencimentoGarantia", 38, 5, 15, 23.2);
  regua(b, 9.5);
  par("Cliente:", "ppTgCliente_Nome", 0, 10.2, 13, w - 13);
  regua(b, 14.8);
  par("Aparelho:", "ppTgAparelho_Nome", 0, 15.5, 26, w - 26);
  par("Modelo:", "ppTgAparelho_Modelo", 0, 19.5, 26, w - 26);
  par("Marca:", "ppTgMarca_Nome", 0, 23.5, 26, w - 26);
  par("Número de Série:", "ppTgAparelho_NumeroSerie", 0, 27.5, 26, w - 26);
  par("Tec. Resp.: ", "ppTgTecnicoResponsavel_Nome", 0, 31.5, 26, w - 26);
  regua(b, 36);
  rotulo(b, QStringLiteral("ppTgValor"), QString(), 0, 36.8, w, h, f);
  regua(b, 41.4);
  auto* legendaServicos =
      rotulo(b, QString(), QStringLiteral("SERVIÇO EXECUTADO"), 0, 42.2, w, h, fb);
  auto* servicos = b.Add<TVelReportMemo>(0, 46.4, w, AlturaMemoServicosMM);
  servicos->Name = QStringLiteral("ppTgServicoExecutado");
  servicos->Font = f;
  // A description longer than its 0.1 inch still shows whole: the band then
  // grows further.
  servicos->Stretch = true;

  // The observation wraps within a 7 mm box that the fill fills with its warranty sentence.
  auto* obs = rotulo(b, QStringLiteral("ppTgObs"), QString(), 0, 51.4, w, 7, f);
  obs->WordWrap = true;
  auto* violacao = rotulo(
      b, QString(), QStringLiteral("A violação da etiqueta no aparelho implicará na perda da Garantia."),
      0, 58.4, w, 7, f);
  violacao->WordWrap = true;
  // Stacked rows: the caption, the memo, a rule, the observation, the notice and a closing double
  // rule. The rules are created in the call itself, so a taller memo pushes everything below it
  // down.
  EmpilharLinhas(b, {{legendaServicos}, {servicos}, {regua(b, 50.8)}, {obs}, {violacao},
                     {regua(b, 65.4, true)}});

  bandasVazias(*relatorio);
  return relatorio;
}

std::unique_ptr<TVelDocumento> PreencherOSTermoGarantia(const QString& DadosPrincipais,
                                                        const QString& DadosServicos,
                                                        const TVelContextoDocumento& Contexto) {
  auto documento = std::make_unique<TVelDocumento>();
  documento->TipoImpressao = QStringLiteral("OSTermoGarantia");
  documento->Relatorio = CriarTermoGarantiaOS_40();
  TVelReport& r = *documento->Relatorio;

  {
    const TVelDataSet dados = JsonToDataset(DadosPrincipais);
    const auto campo = [&dados](const char* Nome) {
      return dados.FieldByName(QLatin1String(Nome));
    };
    TVelReportPicture& qr = Componente<TVelReportPicture>(r, QStringLiteral("ppTgImageQrCode"));
    const TImagemBaixada imagemQrCode = BaixarImagemQrCode(dados, Contexto);

    // Keys map to names explicitly, not by prefix: the names mix "ppTg" and "ppTG", and
    // Aparelho_Marca goes to ppTgMarca_Nome, each of which must match the design exactly.
    const std::pair<const char*, const char*> chaves[] = {
        {"NomeFantasia", "ppTgNomeFantasia"},
        {"RazaoSocial", "ppTgRazaoSocial"},
        {"Endereco", "ppTgEndereco"},
        {"Cidade", "ppTgCidade"},
        {"NumeroOS", "ppTgNumeroOS"},
        {"DataEmissao", "ppTGDataEmissao"},
        {"DataConserto", "ppTGDataConserto"},
        {"DataEntrega", "ppTGDataEntrega"},
        {"DataVencimentoGarantia", "ppTGDataVencimentoGarantia"},
        {"Cliente_Nome", "ppTgCliente_Nome"},
        {"Aparelho_Nome", "ppTgAparelho_Nome"},
        {"Aparelho_Modelo", "ppTgAparelho_Modelo"},
        {"Aparelho_Marca", "ppTgMarca_Nome"},
        {"Aparelho_NumeroSerie", "ppTgAparelho_NumeroSerie"},
        {"TecnicoResponsavel_Nome", "ppTgTecnicoResponsavel_Nome"},
    };
    for (const auto& [chave, nome] : chaves)
      escrever(r, QLatin1String(nome), campo(chave));

    const QString valor = campo("Valor");
    // A value of "0,00" is treated like an empty one.
    escrever(r, QStringLiteral("ppTgValor"),
             !valor.isEmpty() && valor != QLatin1String("0,00")
                 ? QStringLiteral("O Valor de ") + valor
                 : QStringLiteral("Valor não informado."));
    // The expiry date is written twice: into its own label and into this sentence; empty, the
    // sentence says there is no warranty.
    const QString vencimento = campo("DataVencimentoGarantia");
    escrever(r, QStringLiteral("ppTgObs"),
             !vencimento.isEmpty()
                 ? QStringLiteral("O Aparelho descrito acima tem garantia até ") + vencimento +
                       QStringLiteral(" do serviço prestado.")
                 : QStringLiteral("O Aparelho descrito acima não possui garantia do serviço "
                                  "prestado"));
    escrever(r, QStringLiteral("ppTgImpressao"), CarimboImpressao());
    escrever(r, QStringLiteral("ppTgUsuario_Nome"), campo("Usuario_Nome"));
    CarregarImagem(qr, imagemQrCode);
  }

  // Both heights start from their design values, and each service adds AcrescimoPorServicoMM to
  // both; with 3 services each grows by 3 × AcrescimoPorServicoMM.
  auto& memo = Componente<TVelReportMemo>(r, QStringLiteral("ppTgServicoExecutado"));
  TVelReportBand& banda = memo.Band();
  memo.Height = AlturaMemoServicosMM;
  banda.Height = AlturaServicosMM;
  QString servicos;
  int quantosServicos = 0;
  // Empty text parses nothing and charges nothing; "[]" is parsed, and a table with no records
  // also leaves the memo with " ...".
  if (!DadosServicos.isEmpty()) {
    TVelDataSet tabela = JsonToDataset(DadosServicos);
    tabela.First();
    // Each service is a line of the memo.
    CobrarImpressao(*documento, tabela.RecordCount() * CustoLinhaDeMemo);
    for (; !tabela.Eof(); tabela.Next()) {
      // A newline goes before every description except the first.
      if (quantosServicos++ > 0)
        servicos += u'\n';
      servicos += tabela.FieldByName(QStringLiteral("Servico_Descricao"));
      banda.Height += AcrescimoPorServicoMM;
      memo.Height += AcrescimoPorServicoMM;
    }
  }
  // With no services the memo still gets a placeholder text, and band and memo keep their design
  // heights.
  memo.Lines = quantosServicos > 0 ? servicos : QStringLiteral(" ...");

  // The output options are set once the band has its final height.
  DefinirOpcoesSaida(r);
  return documento;
}
