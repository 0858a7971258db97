// The page's benchmark: loading the 256 × 256 benchmark level and drawing one position in
// headless Chromium, each as a ratio to the native build in the same run (bench_page).
// Needs CORVANE_SITE (the built page) and CORVANE_BENCH_PAGE (bench_page). Exits 1 when a
// ratio is over its limit of 3.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const Names = ['Infantry1Level0Map.raw', 'Infantry.raw', 'InfantryInfo.raw'];
const Limit = 3;
const dir = mkdtempSync(join(tmpdir(), 'corvane-bench-page-'));
const server = spawn('node', [new URL('../../scripts/serve-page.mjs', import.meta.url).pathname,
    process.env.CORVANE_SITE, '0']);
let browser;
try {
    const native = JSON.parse(execFileSync(process.env.CORVANE_BENCH_PAGE, [dir], { encoding: 'utf8' }));
    const address = await new Promise((resolve) => server.stdout.once('data', (d) => resolve(String(d).trim())));
    browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', '--no-first-run'],
    });
    const page = await browser.newPage();
    await page.goto(address);
    await page.waitForSelector('body[data-ready=true]');
    await page.setInputFiles('#OpenDialog', Names.map((n) => join(dir, n)));
    await page.waitForFunction(() => !document.getElementById('ScrollBarX').disabled);
    const web = await page.evaluate(async (names) => {
        // The files once in the page's file system, then read by the loaders as a load does.
        const paths = [];
        core.FS.mkdir('/bench');
        for (const file of chosen.files) {
            core.FS.writeFile('/bench/' + file.name, new Uint8Array(await file.arrayBuffer()));
            paths.push('/bench/' + file.name);
        }
        const median = (samples) => samples.sort((a, b) => a - b)[Math.floor(samples.length / 2)];
        const at = names.map((n) => '/bench/' + n);
        const loads = [];
        for (let i = 0; i < 10; ++i) {
            const start = performance.now();
            if (!call('cv_load', 'number', ['string', 'string', 'string'], at))
                throw new Error(call('cv_message', 'string', [], []));
            if (i > 0) // the first grows the memory, as only a first load does
                loads.push(performance.now() - start);
        }
        const draws = 200;
        const timeDraws = (draw) => {
            // Warmed up first: the browser compiles the code again, optimised, once it runs often.
            for (let i = 0; i < 5 * draws; ++i)
                draw();
            const samples = [];
            for (let round = 0; round < 9; ++round) {
                const start = performance.now();
                for (let i = 0; i < draws; ++i)
                    draw();
                samples.push((performance.now() - start) / draws);
            }
            return median(samples);
        };
        count = call('cv_count', 'number', [], []);
        return {
            load: median(loads),
            draw: timeDraws(() => call('cv_show', 'number', ['number', 'number'], [128, 128])),
            shown: timeDraws(() => showSegment(128, 128)),
        };
    }, Names);
    const loadRatio = web.load / native.load_ms, drawRatio = web.draw / native.draw_ms;
    const verdict = (r) => (r <= Limit ? 'within' : 'OVER');
    console.log(`load of 256 x 256: page ${web.load.toFixed(1)} ms, native ${native.load_ms.toFixed(1)} ms: `
        + `${loadRatio.toFixed(2)} x (limit ${Limit}): ${verdict(loadRatio)}`);
    console.log(`drawing one position: page ${(1000 * web.draw).toFixed(1)} us, native `
        + `${(1000 * native.draw_ms).toFixed(1)} us: ${drawRatio.toFixed(2)} x (limit ${Limit}): ${verdict(drawRatio)}`);
    console.log(`  with the thirteen canvases and labels updated: ${(1000 * web.shown).toFixed(1)} us `
        + `(${(web.shown / native.draw_ms).toFixed(2)} x the native drawing, for comparison)`);
    process.exitCode = loadRatio <= Limit && drawRatio <= Limit ? 0 : 1;
} finally {
    await browser?.close();
    server.kill();
    rmSync(dir, { recursive: true, force: true });
}
