// Times the open NFC-e receipt generator @alexssmusica/node-pdf-nfe on the
// benchmark invoices, warm and in this one process: each file is rendered
// once to warm up, then ten times; the median of the ten, in milliseconds,
// is printed per file. The PDF is collected in memory, never written.
//
// usage: node node-pdf-nfe.js NODE_FOLDER FILE.xml...
// NODE_FOLDER is where scripts/setup-node-tools.sh installed the package.
'use strict';

const fs = require('fs');
const path = require('path');

const kRuns = 10;
const kDeadlineMs = 120000;

function usage() {
  console.error('usage: node node-pdf-nfe.js NODE_FOLDER FILE.xml...');
  process.exit(2);
}

// The whole PDF of one document, or an error when the stream neither ends
// nor fails within the deadline.
function collect(doc) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    const timer = setTimeout(() => reject(new Error('the PDF stream did not end')), kDeadlineMs);
    doc.on('data', (chunk) => chunks.push(chunk));
    doc.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    doc.on('end', () => {
      clearTimeout(timer);
      resolve(Buffer.concat(chunks));
    });
  });
}

async function render(gerarPDF, xml) {
  const doc = await gerarPDF(xml, { cancelada: false });
  return collect(doc);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function main() {
  const [folder, ...files] = process.argv.slice(2);
  if (!folder || files.length === 0)
    usage();
  const entry = require.resolve('@alexssmusica/node-pdf-nfe', { paths: [path.resolve(folder)] });
  const { gerarPDF } = require(entry);

  for (const file of files) {
    const xml = fs.readFileSync(file).toString();
    const first = await render(gerarPDF, xml);
    if (first.subarray(0, 5).toString('latin1') !== '%PDF-')
      throw new Error(`${file}: the generator did not give a PDF`);
    const times = [];
    for (let run = 0; run < kRuns; ++run) {
      const start = process.hrtime.bigint();
      await render(gerarPDF, xml);
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    console.log(`${path.basename(file)}\t80mm\tmedian ${median(times).toFixed(1)} ms` +
                `\t(min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)}, ` +
                `${first.length} bytes)`);
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
