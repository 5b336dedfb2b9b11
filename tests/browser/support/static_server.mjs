// A static file server on the loopback address for the page and the test's files: each mount
// maps a path prefix to a folder.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

export async function startServer(mounts) {
  const server = http.createServer((request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const prefix = Object.keys(mounts)
      .sort((a, b) => b.length - a.length)
      .find((p) => urlPath.startsWith(p));
    const rest = prefix === undefined ? null : urlPath.slice(prefix.length) || 'index.html';
    const file = rest && path.join(mounts[prefix], path.normalize(`/${rest}`));
    fs.readFile(file ?? '', (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      const type = TYPES[path.extname(file)] ?? 'application/octet-stream';
      // The single-file page, opened as a file, fetches the test's files from here.
      response.writeHead(200, {
        'content-type': type,
        'cache-control': 'no-store',
        'access-control-allow-origin': '*',
      });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}
