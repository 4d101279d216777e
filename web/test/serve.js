// A static server of the page's folder on 127.0.0.1, at a free port, as any
// plain host serves it (no header but the type), for the page tests and the
// module's benchmark (bench/web_module.js). Every request's path is kept in
// `served`, with its query.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
};

// Resolves to { server, served, origin }.
function serve(dir) {
  const served = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const name = url.pathname === '/' ? 'index.html'
                                      : decodeURIComponent(url.pathname.slice(1));
    served.push(url.pathname + url.search);
    const file = path.join(dir, name);
    if (name.includes('/') || name.includes('\\') || !fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'text/plain; charset=utf-8',
    });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      server, served, origin: `http://127.0.0.1:${server.address().port}`,
    }));
  });
}

module.exports = { serve };
