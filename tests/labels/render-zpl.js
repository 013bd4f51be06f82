// Renders a ZPL II job to a PNG picture with zpl-renderer-js.
// Usage: node render-zpl.js TOOLS_FOLDER JOB.zpl OUT.png [WIDTH_MM HEIGHT_MM]
// TOOLS_FOLDER is the folder that scripts/setup-node-tools.sh filled. The job
// is read as bytes (Latin-1), so that every byte reaches the renderer as one
// character. The picture is 8 dots per millimetre (203 dpi).
'use strict';
const fs = require('fs');
const path = require('path');

async function main(argv) {
  if (argv.length !== 3 && argv.length !== 5) {
    throw new Error('usage: render-zpl.js TOOLS_FOLDER JOB.zpl OUT.png [WIDTH_MM HEIGHT_MM]');
  }
  const [tools, job, out] = argv;
  const widthMm = argv.length === 5 ? Number(argv[3]) : 101.6;
  const heightMm = argv.length === 5 ? Number(argv[4]) : 101.6;
  const { ready } = require(path.resolve(tools, 'node_modules', 'zpl-renderer-js'));
  const { api } = await ready;
  const zpl = fs.readFileSync(job, 'latin1');
  const png = await api.zplToBase64Async(zpl, widthMm, heightMm, 8);
  fs.writeFileSync(out, Buffer.from(png, 'base64'));
}

main(process.argv.slice(2)).then(
  () => process.exit(0),
  (error) => {
    console.error(String(error && error.stack ? error.stack : error));
    process.exit(1);
  });
