// Serves a folder of static files on 127.0.0.1 for a try or a test: nothing but GET and
// HEAD of files under the folder, with the types a browser needs (WebAssembly's above all).
// Usage: node serve-page.mjs FOLDER [PORT]; port 0 picks a free one. Prints the address.
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, join, resolve, sep } from 'node:path';

const root = resolve(process.argv[2] || '.');
const port = Number(process.argv[3] || 8000);
const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.svg': 'image/svg+xml',
};

const server = createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
        response.writeHead(405).end();
        return;
    }
    let path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    if (path.endsWith('/'))
        path += 'index.html';
    const file = resolve(join(root, path));
    let size = -1;
    try {
        if (file.startsWith(root + sep) && statSync(file).isFile())
            size = statSync(file).size;
    } catch {
        // no such file
    }
    if (size < 0 || !types[extname(file)]) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('Not found\n');
        return;
    }
    response.writeHead(200, {
        'Content-Type': types[extname(file)],
        'Content-Length': size,
        'Cache-Control': 'no-cache',
        'X-Content-Type-Options': 'nosniff',
    });
    if (request.method === 'HEAD')
        response.end();
    else
        createReadStream(file).pipe(response);
});
server.listen(port, '127.0.0.1', () => {
    console.log(`http://127.0.0.1:${server.address().port}/`);
});
