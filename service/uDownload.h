// Downloads by link: the retrying fetch under the label and invoice requests,
// in which the printing runs inside each attempt, and the download of a
// document's QR picture.
#pragma once

#include "VelHttpClient.h"
#include "uDocumento.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The print step of a fetch: runs with the answer of a successful download.
// What the step builds from the body it charges to the answer's Carga
// (Take), which gives it all back when the attempt ends. An error it raises
// fails the attempt, which then downloads and prints again.
using TPassoImpressao = std::function<void(TVelHttpResposta& Resposta)>;

// Where the fetch writes its lines (the daily log's GravarLog); it may
// raise when the line cannot be written.
using TGravarLinha = std::function<void(const QString& Linha)>;

// The bounds of every download by link (the label data, the invoice, a QR
// picture), in milliseconds unless said: whatever a server does, each
// attempt, and with it the request's hold on its thread, connection and
// memory, ends. The TCP connect to each address of the server:
inline constexpr int TimeOutConexaoDownload = 2000;
// Once the request is sent, the period over which the answer must bring
// VelocidadeMinimaDownload bytes a second (a server that never answers or
// trickles fails then):
inline constexpr int TimeOutLeituraDownload = 20000;
inline constexpr int VelocidadeMinimaDownload = 1024;
// The name lookup and the TLS handshake, each: a DNS server that is down
// makes the resolver wait seconds before it asks the next one, and a busy
// server may take seconds to shake hands.
inline constexpr int TimeOutResolucaoDownload = TimeOutLeituraDownload;
inline constexpr int TimeOutHandshakeDownload = TimeOutLeituraDownload;
// The whole attempt, however steadily the answer arrives.
inline constexpr int DuracaoMaximaDownload = 10 * 60 * 1000;

// Error prefixes of the fetch routines' log lines.
inline constexpr char16_t PrefixoErroEtiqueta[] = u"Erro ao consultar: ";
inline constexpr char16_t PrefixoErroNFCe[] = u"Erro ao consultar nfce: ";

// How many attempts a fetch makes at most, and the wait after a failed one.
inline constexpr int TentativasDownload = 51;
inline constexpr int EsperaEntreTentativasMs = 500;

// The settings of every attempt of a fetch (BaixarComTentativas): the fetch
// client's headers and agent, TimeOutConexaoMs and TimeOutLeituraMs as
// BaixarComTentativas takes them, and, whatever those two are, the bounds
// every download has: VelocidadeMinimaDownload, TimeOutResolucaoDownload,
// TimeOutHandshakeDownload, and DuracaoMaximaMs for the whole attempt
// (DuracaoMaximaDownload in use; tests pass less).
TVelHttpOpcoes OpcoesBusca(int TimeOutConexaoMs, int TimeOutLeituraMs,
                           int DuracaoMaximaMs = DuracaoMaximaDownload);

// Downloads URL and runs Imprimir with the body, up to Tentativas attempts
// (TentativasDownload in use; tests pass less). Each attempt uses a new
// client (http and https only; https verifies the server's certificate
// against the system store, TLS 1.2 or newer; redirects followed) and
// writes, through Log:
//   "Obtendo resposta link: " + URL
//   "Resposta... "
//   the body as text (CorpoComoTexto, CorpoParaLog)
// then runs Imprimir. A body text longer than the log takes is written cut,
// with a note of its full size (TextoParaLog). Any error of the attempt
// (connection, time-out, TLS, an HTTP status outside 2xx as its status line
// "HTTP/1.1 404 Not Found", a body over 16 MiB or past the memory budget of
// the request being served, an error of Imprimir) is written as
// PrefixoErro + its text; after a wait of EsperaMs
// (EsperaEntreTentativasMs in use; tests pass less) the next attempt starts
// from a new download and runs Imprimir again from the start: a print step
// that may fail after it has printed (a port failing while it is written)
// prints that part again.
//
// TimeOutConexaoMs bounds the TCP connect to each address of the server
// (TimeOutConexaoDownload in use); TimeOutLeituraMs (TimeOutLeituraDownload
// in use) ends an attempt that brings less than VelocidadeMinimaDownload
// bytes a second over that long, counted in whole seconds, rounded up, from
// the request on. 0 means no bound of that kind. Every attempt also has the
// bounds that hold for any download: TimeOutResolucaoDownload for the name
// lookup, TimeOutHandshakeDownload for the TLS handshake and
// DuracaoMaximaDownload for the whole attempt, so that each one ends.
//
// The answer, and with it the body's charge to the request's account
// (TVelMemoryScope), lives until its attempt ends, Imprimir included. What
// an attempt brought (its body, and the downloads Imprimir makes) counts
// as brought by the request until the next attempt starts, and the last
// attempt's until the request ends: retries do not add up.
//
// A line that Log cannot write (it raises: a full disk) is dropped and the
// attempt goes on: an attempt fails only for its own reasons.
//
// Raises Exception when Imprimir or Log is empty, and EVelParada when an
// attempt fails once the program's stop has no more time (VelParada.h: the
// downloads and the port's writes give up at its deadline), so that the
// request ends as not printed; nothing else: it returns normally also when
// every attempt failed, and the caller's request ends as if it had printed.
void BaixarComTentativas(const QString& URL, int TimeOutConexaoMs, int TimeOutLeituraMs,
                         const QString& PrefixoErro, const TPassoImpressao& Imprimir,
                         const TGravarLinha& Log, int EsperaMs = EsperaEntreTentativasMs,
                         int Tentativas = TentativasDownload);

// The text of a downloaded body: UTF-8 when the bytes are valid UTF-8, else
// Windows-1252.
QString CorpoComoTexto(const QByteArray& Corpo);

// The log line of a downloaded body, TextoParaLog(CorpoComoTexto(Corpo)),
// made without decoding more of a long body than the line shows.
QString CorpoParaLog(const QByteArray& Corpo);

// The folder of the downloaded QR pictures: "Imagens/" under the program's
// folder (ProgramFolder()), ending in "/".
QString PastaImagens();

// The settings of a QR picture's download (SalvarImagem): the picture
// client's headers and agent, plain HTTP, no redirects followed, and the
// fetches' bounds with TimeOutConexaoDownload and TimeOutLeituraDownload,
// and DuracaoMaximaMs for the whole download (DuracaoMaximaDownload in use;
// tests pass less).
TVelHttpOpcoes OpcoesImagem(int DuracaoMaximaMs = DuracaoMaximaDownload);

// Downloads CaminhoWeb + NomeArq (joined as they stand, without adding "/"),
// saves the body as PastaImagens() + NomeArq and returns both; the folder is
// created when missing. An answer with an HTTP status outside 2xx is not an
// error: it brings no bytes (the fill then finds no picture) and saves
// nothing; nor is a 2xx answer whose body is no whole picture (a web
// server's HTML page, a picture whose transfer ended early without a length
// to tell, a JPEG without its end marker): it brings no bytes either. The
// body is known for a picture by loading it as the fill does
// (TVelReportPicture::LoadFromBytes, its decoded size charged to the request
// being served until the load ends), so a picture the fill would refuse
// (past VelMaxPictureBytes, of no size told) is no picture here either.
//
// The caller shows the returned bytes, never the file: another request may
// save a picture of the same name at any moment. Only a picture downloaded
// whole (a 2xx answer that reads as a whole picture) replaces the file,
// whole or not at all (ReplaceFileWhole), so it never holds half a picture
// or a page; of two downloads of one name that overlap, both succeed and the
// one saved last stays on disk. A download that fails (an error answer, a
// cut transfer, a time-out) or brings no picture leaves the file as it was,
// byte for byte.
//
// A picture that arrived is returned also when it cannot be kept (a full
// disk, a file-size limit, a folder where nothing can be written): the file
// stays as it was and the error, with the system's reason ("Erro ao gravar
// o arquivo: <file> (No space left on device)"), goes to Log; a line Log
// cannot take is dropped.
//
// The picture client speaks plain HTTP only and follows no redirects. Its
// download has the fetches' bounds: TimeOutConexaoDownload for the TCP
// connect to each address, less than VelocidadeMinimaDownload bytes a
// second over TimeOutLeituraDownload fails it, and so do a name lookup past
// TimeOutResolucaoDownload and a download not whole within
// DuracaoMaximaDownload. The returned picture carries its bytes' charge to
// the account of the request being served (TImagemBaixada::Carga).
//
// Raises Exception when NomeArq is not a bare file name (empty, holds "/",
// "\" or "..", or starts with "."): "Nome de imagem inválido: " + NomeArq;
// when Log is empty; for a download that fails (no connection, one of
// the bounds above, a URL that is not http), with the error's text; and
// EVelMemoryRefused ("Documento recusado: " + the reason) when the budget
// refuses the picture's load, leaving the file as it was.
TImagemBaixada SalvarImagem(const QString& CaminhoWeb, const QString& NomeArq,
                            const TGravarLinha& Log);
