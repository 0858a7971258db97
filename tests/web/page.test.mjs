// The page in Debian's Chromium: the same controls, pixels, texts, messages and keys as
// the desktop viewer, and not one request once the page is in.
//
// Needs CORVANE_SITE (the built page's folder), CORVANE_CLI (corvane-cli, whose render is
// the desktop's drawing) and CORVANE_SAMPLE (the sample level's generator).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { chromium } from 'playwright-core';

const site = process.env.CORVANE_SITE;
const cli = process.env.CORVANE_CLI;
const makeSample = process.env.CORVANE_SAMPLE;
const Names = ['Infantry1Level0Map.raw', 'Infantry.raw', 'InfantryInfo.raw'];
// CORVANE_PAGE_SLOW=rate runs the page on a processor that many times slower (Chromium's
// own throttling), as a slow machine would: a test that passes only on a fast one fails.
const Slow = Number(process.env.CORVANE_PAGE_SLOW || 1);
// CORVANE_PAGE_BUSY=ms keeps the page's thread busy with tasks of that many milliseconds,
// as a page that is slow to draw would be: what the browser leaves to a later task or
// frame (a dialog's close event, a mouse move) then comes later than a test's next look.
const Busy = Number(process.env.CORVANE_PAGE_BUSY || 0);
// How long the page may take to show what a key, a click or a file does.
const Patience = 10000 * Slow;

// The desktop window's controls: left, top, and the size of those whose size is fixed.
const Controls = {
    btnLoad: [16, 208, 75, 25],
    imgUpLeft: [16, 280, 64, 64], imgUp: [88, 280, 64, 64], imgUpRight: [160, 280, 64, 64],
    imgLeft: [16, 352, 64, 64], imgCurrent: [88, 352, 64, 64], imgRight: [160, 352, 64, 64],
    imgDownLeft: [16, 424, 64, 64], imgDown: [88, 424, 64, 64], imgDownRight: [160, 424, 64, 64],
    ScrollBarX: [16, 520, 209, 17], ScrollBarY: [264, 280, 17, 209],
    txtXY: [248, 520], Label18: [312, 280],
    Label1: [312, 304], Label2: [312, 320], Label3: [312, 336], Label4: [312, 352],
    Label5: [312, 368], Label6: [312, 384], Label7: [312, 400], Label8: [312, 416],
    Label9: [312, 432], Label10: [312, 448], Label11: [312, 464], Label12: [312, 480],
    imgZoomUp: [400, 16, 255, 255], imgZoom: [400, 280, 255, 255],
    imgZoomRight: [664, 280, 255, 255], Label13: [720, 64], imgInfo: [720, 88, 127, 127],
    Label14: [856, 88], Label15: [856, 104], Label16: [856, 120], Label17: [856, 136],
};
const Views = Object.keys(Controls).filter((id) => id.startsWith('img'));

let work, sample, server, address, browser;

function level(name, edit) {
    const dir = join(work, name);
    mkdirSync(dir);
    for (const file of Names)
        copyFileSync(join(sample, file), join(dir, file));
    if (edit)
        edit(dir);
    return dir;
}

async function openPage(options = {}) {
    const context = await browser.newContext(options);
    context.setDefaultTimeout(30000 * Slow);
    const page = await context.newPage();
    if (Slow > 1)
        await (await context.newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate: Slow });
    if (Busy > 0)
        await context.addInitScript((ms) => {
            const busy = () => {
                for (const from = performance.now(); performance.now() - from < ms;)
                    ;
                setTimeout(busy);
            };
            setTimeout(busy);
        }, Busy);
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(address);
    await page.waitForSelector('body[data-ready=true]');
    return { page, requests, errors, context };
}

async function load(page, dir, names = Names) {
    await page.setInputFiles('#OpenDialog', names.map((n) => join(dir, n)));
}

/* Load maps as a person does it again: the button, then the files in its chooser. */
async function loadMaps(page, dir, names = Names) {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#btnLoad')]);
    await chooser.setFiles(names.map((n) => join(dir, n)));
}

async function loaded(page) {
    await page.waitForFunction(() => !document.getElementById('ScrollBarX').disabled);
}

/* The page answers a key, a click or a file in its own time, and a value read at once may
 * be the one from before: waits until read() gives expected, failing with the last value
 * it gave. */
async function expectValue(read, expected, what) {
    const until = Date.now() + Patience;
    let value = await read();
    while (!isDeepStrictEqual(value, expected) && Date.now() < until) {
        await new Promise((resolve) => setTimeout(resolve, 20));
        value = await read();
    }
    assert.deepEqual(value, expected, what);
}

/* As expectValue, until the text read matches pattern. */
async function expectMatch(read, pattern, what) {
    const until = Date.now() + Patience;
    let value = await read();
    while (!pattern.test(value ?? '') && Date.now() < until) {
        await new Promise((resolve) => setTimeout(resolve, 20));
        value = await read();
    }
    assert.match(value ?? '', pattern, what);
}

const expectAt = (page, shown, what) => expectValue(() => page.textContent('#txtXY'), shown, what);

/* That something did not change says nothing until the page has handled what might have
 * changed it: a listener added now runs after the page's own, so the function returned
 * waits for the next event of type at the element (the window without a selector) to be
 * handled, and gives its key and whether the page took it from the browser. */
let handlers = 0;
async function handled(page, selector, type) {
    const name = 'handled' + ++handlers;
    await page.evaluate(({ selector, type, name, patience }) => {
        const target = selector ? document.querySelector(selector) : window;
        window[name] = new Promise((resolve) => {
            target.addEventListener(type, (e) => resolve({ key: e.key, prevented: e.defaultPrevented }),
                { once: true });
            setTimeout(() => resolve(null), patience);
        });
    }, { selector, type, name, patience: Patience });
    return async () => {
        const event = await page.evaluate((name) => window[name], name);
        assert.ok(event, `the page handled a ${type} event at ${selector || 'the window'}`);
        return event;
    };
}

/* What the page left in its in-memory file system: the files are gone once read. */
async function leftInFileSystem(page) {
    return page.evaluate(() => ['/level', '/My Level', '/base', '/reload'].flatMap((folder) => {
        try {
            return core.FS.readdir(folder).filter((n) => n !== '.' && n !== '..');
        } catch {
            return [];
        }
    }));
}

async function message(page) {
    await page.waitForSelector('#MessageBox[open]');
    return page.textContent('#MessageText');
}

before(async () => {
    assert.ok(site && cli && makeSample, 'CORVANE_SITE, CORVANE_CLI and CORVANE_SAMPLE are set');
    work = mkdtempSync(join(tmpdir(), 'corvane-page-'));
    sample = join(work, 'sample');
    mkdirSync(sample);
    execFileSync(makeSample, [sample]);
    server = spawn('node', [new URL('../../scripts/serve-page.mjs', import.meta.url).pathname, site, '0']);
    address = await new Promise((resolve, reject) => {
        server.stdout.once('data', (d) => resolve(String(d).trim()));
        server.once('exit', () => reject(new Error('the server did not start')));
    });
    browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', '--no-first-run'],
    });
});

after(async () => {
    await browser?.close();
    server?.kill();
    if (work)
        rmSync(work, { recursive: true, force: true });
});

describe('the window', () => {
    test('every control is where the desktop window has it, in its first state', async () => {
        const { page, context } = await openPage();
        assert.equal(await page.title(), 'Corvane 1.0 by Tamsk');
        const frame = await page.locator('#frmMain').boundingBox();
        assert.deepEqual([frame.width, frame.height], [929, 549]);
        for (const [id, [left, top, width, height]] of Object.entries(Controls)) {
            const box = await page.locator('#' + id).boundingBox();
            assert.deepEqual([box.x - frame.x, box.y - frame.y], [left, top], id);
            if (width !== undefined)
                assert.deepEqual([box.width, box.height], [width, height], id);
        }
        assert.equal(await page.textContent('#txtXY'), '99, 99');
        assert.equal(await page.textContent('#Label7'), 'Label7');
        for (const bar of ['ScrollBarX', 'ScrollBarY']) {
            assert.equal(await page.locator('#' + bar).isDisabled(), true);
            assert.deepEqual(await page.$eval('#' + bar, (b) => [b.min, b.max, b.value]), ['0', '100', '0']);
        }
        await context.close();
    });
});

/* The pixels of a view in the page, and of the same view in the desktop's render. */
async function viewPixels(page, png) {
    return page.evaluate(async ({ bytes, views }) => {
        const picture = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }),
            { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
        const whole = new OffscreenCanvas(picture.width, picture.height).getContext('2d');
        whole.drawImage(picture, 0, 0);
        const frame = document.getElementById('frmMain').getBoundingClientRect();
        const differences = {};
        for (const id of views) {
            const canvas = document.getElementById(id);
            const box = canvas.getBoundingClientRect();
            const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            const desktop = whole.getImageData(box.left - frame.left, box.top - frame.top,
                canvas.width, canvas.height).data;
            let first = null, count = 0;
            for (let i = 0; i < shown.length; i += 4)
                if (shown[i] !== desktop[i] || shown[i + 1] !== desktop[i + 1] || shown[i + 2] !== desktop[i + 2]
                    || shown[i + 3] !== 255) {
                    if (count++ === 0)
                        first = [(i / 4) % canvas.width, Math.floor(i / 4 / canvas.width)];
                }
            if (count)
                differences[id] = { count, first };
        }
        return differences;
    }, { bytes: [...png], views: Views });
}

/* Waits until every view shows the pixels of the desktop's render in png. */
async function expectViews(page, png, what) {
    const bytes = readFileSync(png);
    await expectValue(() => viewPixels(page, bytes), {}, what);
}

/* Waits until the page's map is render --map of the sample level with options, at the
 * canvas's size, pixel for pixel. */
async function expectMap(page, options) {
    let size = null, bytes;
    // The pixels that differ from the render at the canvas's size, made again should the
    // canvas take another size meanwhile.
    const differences = async () => {
        const now = await page.$eval('#Canvas', (c) => [c.width, c.height]);
        if (!isDeepStrictEqual(now, size)) {
            size = now;
            const png = join(work, 'map.png');
            execFileSync(cli, ['render', sample, '--map', '--size', size.join(','), ...options, '-o', png]);
            bytes = [...readFileSync(png)];
        }
        return page.evaluate(async (bytes) => {
            const picture = await createImageBitmap(new Blob([new Uint8Array(bytes)]),
                { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
            const canvas = document.getElementById('Canvas');
            if (canvas.width !== picture.width || canvas.height !== picture.height)
                return -1;
            const desktop = new OffscreenCanvas(picture.width, picture.height).getContext('2d');
            desktop.drawImage(picture, 0, 0);
            const a = desktop.getImageData(0, 0, picture.width, picture.height).data;
            const b = canvas.getContext('2d').getImageData(0, 0, picture.width, picture.height).data;
            let count = 0;
            for (let i = 0; i < a.length; ++i)
                count += a[i] !== b[i];
            return count;
        }, bytes);
    };
    await expectValue(differences, 0, `the map as render --map ${options.join(' ')} draws it`);
}

describe('a level on view', () => {
    test('every canvas holds exactly the desktop\'s pixels', async () => {
        const { page, context } = await openPage();
        await load(page, sample);
        await loaded(page);
        for (const [x, y] of [[0, 0], [1, 2], [7, 7], [7, 0]]) {
            const png = join(work, `render-${x}-${y}.png`);
            execFileSync(cli, ['render', sample, '--segment', `${x},${y}`, '-o', png]);
            await page.evaluate(([x, y]) => {
                const bar = (id) => document.getElementById(id);
                bar('ScrollBarX').value = String(x);
                bar('ScrollBarY').value = String(7 - y);
                bar('ScrollBarY').dispatchEvent(new Event('input'));
            }, [x, y]);
            await expectAt(page, `${x}, ${y}`);
            await expectViews(page, png, `segment ${x}, ${y}`);
        }
        await context.close();
    });

    test('at a device pixel ratio of 2 every cell is a square of whole pixels', async () => {
        const { page, context } = await openPage({ deviceScaleFactor: 2 });
        await load(page, sample);
        await loaded(page);
        for (const id of ['imgZoom', 'imgCurrent', 'imgInfo']) {
            const shot = await page.locator('#' + id).screenshot();
            const wrong = await page.evaluate(async ({ bytes, id }) => {
                const screen = await createImageBitmap(new Blob([new Uint8Array(bytes)]),
                    { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
                const canvas = document.getElementById(id);
                if (screen.width !== 2 * canvas.width || screen.height !== 2 * canvas.height)
                    return `the screen shows ${screen.width} x ${screen.height}`;
                const shown = new OffscreenCanvas(screen.width, screen.height).getContext('2d');
                shown.drawImage(screen, 0, 0);
                const s = shown.getImageData(0, 0, screen.width, screen.height).data;
                const c = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
                for (let y = 0; y < screen.height; ++y)
                    for (let x = 0; x < screen.width; ++x) {
                        const a = 4 * (y * screen.width + x);
                        const b = 4 * (Math.floor(y / 2) * canvas.width + Math.floor(x / 2));
                        for (let k = 0; k < 3; ++k)
                            if (s[a + k] !== c[b + k])
                                return `screen pixel ${x}, ${y}`;
                    }
                return null;
            }, { bytes: [...shot], id });
            assert.equal(wrong, null, id);
        }
        await context.close();
    });

    test('three files dropped on the page load as the chooser\'s do', async () => {
        const { page, context } = await openPage();
        const files = Names.map((n) => ({ name: n, bytes: [...readFileSync(join(sample, n))] }));
        await page.evaluate((files) => {
            const transfer = new DataTransfer();
            for (const f of files)
                transfer.items.add(new File([new Uint8Array(f.bytes)], f.name));
            document.getElementById('imgZoom').dispatchEvent(
                new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
        }, files);
        await loaded(page);
        await expectAt(page, '0, 0');
        await context.close();
    });

    test('the panel shows the waypoint record\'s bytes as the desktop words them', async () => {
        const { page, context } = await openPage();
        await load(page, sample);
        await loaded(page);
        const records = readFileSync(join(sample, 'Infantry.raw'));
        const at = 8 + 16 * (0 * 8 + 0);
        const r = records.subarray(at, at + 16);
        const bits = (b) => b.toString(2).padStart(8, '0').replace(/^(....)/, '$1 ');
        const hex = (b) => b.toString(16).padStart(2, '0').toUpperCase();
        const expected = ['U1: ' + bits(r[0]), 'U2: ' + bits(r[1]), 'R1: ' + bits(r[2]), 'R2: ' + bits(r[3]),
            'WP1: ' + hex(r[4]) + ', ' + hex(r[5]), 'WP2: ' + hex(r[6]) + ', ' + hex(r[7]),
            'WP3: ' + hex(r[8]) + ', ' + hex(r[9]), 'WP4: ' + hex(r[10]) + ', ' + hex(r[11]),
            'Used: ' + bits(r[12]), hex(r[13]), hex(r[14]), hex(r[15])];
        for (let i = 0; i < 12; ++i)
            await expectValue(() => page.textContent('#Label' + (i + 1)), expected[i], 'Label' + (i + 1));
        await context.close();
    });

    test('the keys move as the desktop\'s do', async () => {
        const { page, context } = await openPage();
        await load(page, sample);
        await loaded(page);
        const steps = [
            ['#btnLoad', 'ArrowRight', '1, 0'], ['#btnLoad', 'ArrowUp', '1, 1'],
            ['#btnLoad', 'Control+ArrowUp', '1, 5'], ['#btnLoad', 'Control+ArrowUp', '1, 7'],
            ['#btnLoad', 'ArrowUp', '1, 7'], ['#ScrollBarY', 'End', '1, 0'],
            ['#ScrollBarY', 'PageUp', '1, 4'], ['#ScrollBarY', 'Home', '1, 7'],
            ['#ScrollBarX', 'End', '7, 7'], ['#ScrollBarX', 'ArrowLeft', '6, 7'],
            ['#ScrollBarX', 'Control+ArrowLeft', '2, 7'],
        ];
        for (const [control, key, shown] of steps) {
            await page.focus(control);
            await page.keyboard.press(key);
            await expectAt(page, shown, `${key} on ${control}`);
        }
        // The vertical bar's top end is the top row: a click there takes the thumb to it.
        const bar = await page.locator('#ScrollBarY').boundingBox();
        await page.mouse.click(bar.x + bar.width / 2, bar.y + bar.height - 2);
        await expectAt(page, '2, 0');
        await page.mouse.click(bar.x + bar.width / 2, bar.y + 2);
        await expectAt(page, '2, 7');
        // F5 never reloads the page and so never loses the level: the page takes the key
        // from the browser, and reads the files again in its place.
        await page.evaluate(() => { window.beforeF5 = true; });
        const f5 = await handled(page, null, 'keydown');
        await page.keyboard.press('F5');
        assert.deepEqual(await f5(), { key: 'F5', prevented: true });
        await page.waitForTimeout(200);
        assert.equal(await page.evaluate(() => window.beforeF5), true);
        assert.equal(await page.textContent('#txtXY'), '2, 7');
        await context.close();
    });

    test('F1 lists the desktop\'s keys, and its context menu is the desktop\'s', async () => {
        const { page, errors, context } = await openPage();
        // The items of the menu once open (a closed one keeps those it had).
        const menu = async () => {
            await page.waitForSelector('#ActionMenu', { state: 'visible' });
            return page.$$eval('#ActionMenu > *', (items) => items.map((i) => i.tagName === 'HR' ? '-'
                : [i.querySelector('.check').textContent, i.querySelector('.text').textContent,
                    i.querySelector('.keys').textContent, i.disabled ? 'off' : 'on'].join('|')));
        };
        const Items = [['Load maps\u2026', ''], ['Reload', 'F5'], '-', ['Go to segment\u2026', 'Ctrl+G'],
            ['Copy position and waypoint data', 'Ctrl+C'], ['Overview', 'Ctrl+M'],
            ['Find\u2026', 'Ctrl+F'], ['Next match', 'F3'], ['Previous match', 'Shift+F3'], '-',
            ['Show changes', 'Ctrl+D'], ['Next change', 'F6'], ['Previous change', 'Shift+F6'],
            ['Changes\u2026', 'Ctrl+L'], ['Compare with\u2026', 'Ctrl+Shift+D'], '-',
            ['Reach\u2026', 'Ctrl+R'], ['Next reach problem', 'F8'],
            ['Previous reach problem', 'Shift+F8'], '-', ['Keys', 'F1'], ['About Corvane', '']];
        const expected = (on, checked = []) => Items.map((i) => i === '-' ? i
            : [checked.includes(i[0]) ? '\u2713' : '', i[0], i[1], on.includes(i[0]) ? 'on' : 'off'].join('|'));
        const always = ['Load maps\u2026', 'Overview', 'Find\u2026', 'Changes\u2026', 'Reach\u2026',
            'Keys', 'About Corvane'];

        // Before a load, at the focused control from the keyboard; Escape gives the focus back.
        await page.focus('#btnLoad');
        await page.keyboard.press('Shift+F10');
        await expectValue(menu, expected(always));
        const button = await page.locator('#btnLoad').boundingBox();
        const shown = await page.locator('#ActionMenu').boundingBox();
        assert.deepEqual([shown.x, shown.y], [button.x + button.width / 2, button.y + button.height / 2]);
        await page.keyboard.press('Escape');
        await expectValue(() => page.isHidden('#ActionMenu'), true);
        await expectValue(() => page.evaluate(() => document.activeElement.id), 'btnLoad');
        await page.keyboard.press('ContextMenu'); // the Menu key
        await expectValue(menu, expected(always));
        await page.keyboard.press('Escape');
        await expectValue(() => page.isHidden('#ActionMenu'), true);

        // With a level and the overview shown, by a right-click anywhere but on the bars.
        await load(page, sample);
        await loaded(page);
        await page.keyboard.press('Control+m');
        await page.waitForSelector('#frmOverview[open]');
        const onBar = await handled(page, null, 'contextmenu');
        await page.click('#ScrollBarX', { button: 'right' });
        await onBar();
        assert.equal(await page.isHidden('#ActionMenu'), true);
        await page.click('#imgZoom', { button: 'right', position: { x: 10, y: 20 } });
        // F8's items too: the reach is not known yet, and F8 would work it out.
        await expectValue(menu, expected([...always, 'Reload', 'Go to segment\u2026',
            'Copy position and waypoint data', 'Show changes', 'Compare with\u2026',
            'Next reach problem', 'Previous reach problem'], ['Overview']));
        // An item runs its action, as its key does.
        await page.keyboard.press('ArrowDown'); // Reload
        await page.keyboard.press('ArrowDown'); // Go to segment
        await page.keyboard.press('Enter');
        await expectValue(() => page.getAttribute('#GoToDialog', 'open'), '');
        const goToClosed = await handled(page, '#GoToDialog', 'close');
        await page.keyboard.press('Escape');
        await goToClosed();

        await page.keyboard.press('F1');
        await expectValue(() => page.isVisible('#frmKeys'), true);
        const keys = await page.$$eval('#KeysTable tbody tr', (rows) => rows.map((r) => `| ${r.cells[0].textContent} | ${r.cells[1].textContent} |`));
        const readme = readFileSync(new URL('../../README.md', import.meta.url), 'utf8').split('\n');
        const from = readme.indexOf('| key | what it does |') + 2;
        assert.deepEqual(keys, readme.slice(from, readme.indexOf('', from)));
        await page.focus('#KeysClose');
        await page.keyboard.press('Escape');
        await expectValue(() => page.isVisible('#frmKeys'), false);
        assert.deepEqual(errors, []);
        await context.close();
    });

    for (const viewport of [{ width: 1100, height: 700 }, { width: 1000, height: 600 }])
        test(`at ${viewport.width} × ${viewport.height} the page's own windows open in sight and move`, async () => {
            const { page, context } = await openPage({ viewport });
            await load(page, sample);
            await loaded(page);
            const main = await page.locator('#frmMain').boundingBox();
            // Find with its matches listed, grown since it opened.
            await page.keyboard.press('Control+f');
            await page.waitForSelector('#frmFind', { state: 'visible' });
            await page.fill('#Query', 'set > 0');
            await page.press('#Query', 'Enter');
            await page.waitForSelector('#FoundTable tbody tr');
            for (const key of ['Control+m', 'Control+l', 'F1'])
                await page.keyboard.press(key);
            const windows = ['#frmOverview', '#frmChanges', '#frmKeys', '#frmFind', '#Canvas'];
            for (const id of windows)
                await page.waitForSelector(id, { state: 'visible' });
            for (const id of windows) {
                const inSight = async () => {
                    const box = await page.locator(id).boundingBox();
                    return box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width
                        && box.y + box.height <= viewport.height;
                };
                await expectValue(inSight, true, `${id} wholly in sight`);
            }
            // The overview's picture is whole, not scrolled inside its window.
            assert.equal(await page.$eval('#frmOverview', (d) => d.scrollHeight <= d.clientHeight
                && d.scrollWidth <= d.clientWidth), true);
            assert.deepEqual(await page.evaluate(() => [scrollX, scrollY]), [0, 0]);
            assert.deepEqual(await page.locator('#frmMain').boundingBox(), main);

            // Dragged by its title, a window follows the mouse and stays in sight.
            await page.click('#KeysClose');
            await page.waitForSelector('#frmKeys', { state: 'hidden' });
            const title = await page.locator('#ChangesTitle').boundingBox();
            const before = await page.locator('#frmChanges').boundingBox();
            await page.mouse.move(title.x + 20, title.y + 5);
            await page.mouse.down();
            await page.mouse.move(title.x - 100, title.y - 60, { steps: 4 });
            await page.mouse.up();
            const moved = async () => {
                const box = await page.locator('#frmChanges').boundingBox();
                return [box.x - before.x, box.y - before.y];
            };
            await expectValue(moved, [-120, -65]);
            const after = await page.locator('#frmChanges').boundingBox();
            await page.mouse.move(after.x + 20, after.y + 12);
            await page.mouse.down();
            await page.mouse.move(-500, -500, { steps: 2 });
            await page.mouse.up();
            await expectValue(async () => {
                const pushed = await page.locator('#frmChanges').boundingBox();
                return [pushed.x, pushed.y];
            }, [0, 0]);
            assert.deepEqual(await page.evaluate(() => [scrollX, scrollY]), [0, 0]);
            await context.close();
        });

    test('Ctrl+G goes to the segment typed; Escape changes nothing', async () => {
        const { page, context } = await openPage();
        await load(page, sample);
        await loaded(page);
        await page.keyboard.press('Control+g');
        await page.waitForSelector('#GoToDialog[open]');
        assert.equal(await page.inputValue('#SpinX'), '0');
        await page.fill('#SpinX', '6');
        await page.fill('#SpinY', '3');
        await page.keyboard.press('Enter');
        await expectAt(page, '6, 3');
        assert.deepEqual(await page.$eval('#ScrollBarY', (b) => b.value), '4'); // n − 1 − y
        await page.keyboard.press('Control+g');
        await page.waitForSelector('#GoToDialog[open]');
        assert.equal(await page.inputValue('#SpinX'), '6');
        await page.fill('#SpinX', '1');
        const closed = await handled(page, '#GoToDialog', 'close');
        await page.keyboard.press('Escape');
        await closed();
        assert.equal(await page.textContent('#txtXY'), '6, 3');
        await context.close();
    });

    test('Ctrl+M shows the desktop\'s overview picture, and a click there moves the view', async () => {
        const { page, context } = await openPage();
        await page.keyboard.press('Control+m');
        await expectValue(() => page.isVisible('#Nothing'), true);
        await page.keyboard.press('Control+m');
        await page.waitForSelector('#frmOverview', { state: 'hidden' });
        await load(page, sample);
        await loaded(page);
        await page.keyboard.press('Control+m');
        await page.waitForSelector('#Canvas', { state: 'visible' });
        // The overview's picture (render --map at its size is render --overview) with the
        // segment on view outlined.
        await expectMap(page, ['--segment', '0,0']);
        // 8 segments a side: squares of 64 pixels; the square of (2, 5) is the third from the
        // left and the third from the top. It has the yellow outline then, as on the desktop.
        await page.locator('#Canvas').click({ position: { x: 2 * 64 + 10, y: 2 * 64 + 10 } });
        await expectAt(page, '2, 5');
        await expectMap(page, ['--segment', '2,5']);
        await context.close();
    });

    test('the map zooms, moves and shows its layers as render --map draws them', async () => {
        const { page, context, errors } = await openPage();
        await load(page, sample);
        await loaded(page);
        await page.keyboard.press('Control+m');
        await page.waitForSelector('#Canvas', { state: 'visible' });
        const view = () => page.$eval('#Canvas', (c) => [c.dataset.exponent, c.dataset.left, c.dataset.top].map(Number));
        await expectValue(view, [0, 0, 0]); // 8 × 8 segments: one pixel a cell
        await page.focus('#Canvas');
        await page.keyboard.press('+'); // about the middle: the level's centre stays there
        await expectValue(view, [1, 256, 256]);
        await expectMap(page, ['--scale', '2', '--segment', '0,0']);
        for (const key of ['i', 'w', 'g'])
            await page.keyboard.press(key);
        await expectMap(page, ['--scale', '2', '--segment', '0,0', '--info', '--waypoints', '--grid']);
        for (const key of ['i', 'w', 'g'])
            await page.keyboard.press(key);
        await expectMap(page, ['--scale', '2', '--segment', '0,0']);
        // The arrows move a quarter view; the main window's keys are not the map's.
        await page.keyboard.press('ArrowRight');
        await expectValue(view, [1, 384, 256]);
        assert.equal(await page.textContent('#txtXY'), '0, 0');
        // The wheel zooms about the mouse: the cell under it stays under it.
        const box = await page.locator('#Canvas').boundingBox();
        await page.mouse.move(box.x + 100, box.y + 300);
        await page.mouse.wheel(0, -100);
        await page.waitForFunction(() => document.getElementById('Canvas').dataset.exponent === '2');
        assert.deepEqual(await view(), [2, 2 * (384 + 100) - 100, 2 * (256 + 300) - 300]);
        // A drag moves the view with the mouse and shows no segment.
        await page.mouse.down();
        await page.mouse.move(box.x + 160, box.y + 270, { steps: 5 });
        const released = await handled(page, '#Canvas', 'pointerup');
        await page.mouse.up();
        await expectValue(view, [2, 868 - 60, 812 + 30]);
        await released();
        assert.equal(await page.textContent('#txtXY'), '0, 0');
        // 0: the whole level; and a view set as --map S@X,Y sets it, a scale below one.
        await page.keyboard.press('0');
        await expectValue(view, [0, 0, 0]);
        await page.evaluate(() => mapShowAt(-1, 100, 300));
        await expectMap(page, ['--scale', '1/2', '--centre', '100,300', '--segment', '0,0']);
        assert.deepEqual(errors, []);
        await context.close();
    });

    test('Ctrl+F lists what find lists; F3 steps through the matches and the map marks them', async () => {
        const { page, context, errors } = await openPage();
        await load(page, sample);
        await loaded(page);
        await page.keyboard.press('Control+f');
        await page.waitForSelector('#frmFind', { state: 'visible' });
        const query = 'set > 1200 or wp4 = 0 and y = 7';
        const lines = execFileSync(cli, ['find', sample, query]).toString().trim().split('\n');
        assert.ok(lines.length >= 3, 'the sample has two matches or more');
        await page.fill('#Query', query);
        await page.press('#Query', 'Enter');
        await expectValue(() => page.textContent('#FoundCount'), lines.at(-1));
        const rows = await page.$$eval('#FoundTable tbody tr',
            (list) => list.map((r) => `segment ${r.cells[0].textContent}, ${r.cells[1].textContent}`));
        assert.deepEqual(rows, lines.slice(0, -1));
        // From (0, 0), the last segment in reading order: F3 goes round to the first match,
        // then the next; Shift+F3 back. Letters typed in the query move nothing.
        const at = (line) => line.replace('segment ', '');
        await page.keyboard.press('F3');
        await expectAt(page, at(lines[0]));
        await page.keyboard.press('F3');
        await expectAt(page, at(lines[1]));
        await page.keyboard.press('Shift+F3');
        await expectAt(page, at(lines[0]));
        // A click on a row shows its segment.
        await page.locator('#FoundTable tbody tr').nth(1).click();
        await expectAt(page, at(lines[1]));
        // The map marks the matches as render --map --find draws them.
        await page.keyboard.press('Control+m');
        await page.waitForSelector('#Canvas', { state: 'visible' });
        const [x, y] = at(lines[1]).split(', ');
        await expectMap(page, ['--segment', `${x},${y}`, '--find', query]);
        // A malformed query says where, and keeps the last query's matches and marks: a slip
        // of the keys costs nothing, as in the window.
        const shown = await page.$$eval('#FoundTable tbody tr', (list) => list.length);
        await page.fill('#Query', 'set >');
        await page.press('#Query', 'Enter');
        await expectValue(() => page.textContent('#FoundCount'), 'at 6: expected a number after ">"');
        assert.equal(await page.$$eval('#FoundTable tbody tr', (list) => list.length), shown);
        await expectMap(page, ['--segment', `${x},${y}`, '--find', query]);
        await page.keyboard.press('F3');
        await expectAt(page, at(lines[2 % (lines.length - 1)]));
        assert.deepEqual(errors, []);
        await context.close();
    });

    test('Find takes the reach\'s quantities and lists what find lists', async () => {
        const { page, context, errors } = await openPage();
        await load(page, sample);
        await loaded(page);
        await page.keyboard.press('Control+f');
        await page.waitForSelector('#frmFind', { state: 'visible' });
        const query = 'blocked > 0 or apart > 1 or unreached > 0';
        const lines = execFileSync(cli, ['find', sample, query]).toString().trim().split('\n');
        assert.ok(lines.length >= 3, 'the sample has two matches or more');
        await page.click('#Query');
        await page.keyboard.type(query);
        await page.keyboard.press('Enter');
        await expectValue(() => page.textContent('#FoundCount'), lines.at(-1));
        const rows = () => page.$$eval('#FoundTable tbody tr',
            (list) => list.map((r) => `segment ${r.cells[0].textContent}, ${r.cells[1].textContent}`));
        assert.deepEqual(await rows(), lines.slice(0, -1));
        // By the Reach window's rules, once they change: one reach for the page.
        await page.keyboard.press('Control+r');
        await page.waitForSelector('#frmReach', { state: 'visible' });
        await page.focus('#ReachOpenSet');
        await page.keyboard.press('Space');
        const byRules = execFileSync(cli, ['find', '--open', 'set', sample, query]).toString().trim()
            .split('\n');
        assert.notDeepEqual(byRules.slice(0, -1), lines.slice(0, -1));
        await expectValue(rows, byRules.slice(0, -1));
        assert.equal(await page.textContent('#FoundCount'), byRules.at(-1)); // naming the rules
        assert.deepEqual(errors, []);
        await context.close();
    });

    test('Ctrl+R gives the figures of reach; F8 steps through its problems; a box changes the rules', async () => {
        const { page, context, errors } = await openPage();
        await load(page, sample);
        await loaded(page);
        // What the command line says: exit status 1 where the level fails, which it does here.
        const reach = (...options) => spawnSync(cli, ['reach', sample, ...options]).stdout.toString()
            .trim().split('\n');
        const json = reach('--json').map((line) => JSON.parse(line));
        const problems = json.slice(0, -1);
        assert.ok(problems.length >= 2, 'the sample has two problems or more');
        await page.keyboard.press('Control+r');
        await page.waitForSelector('#frmReach', { state: 'visible' });
        await expectValue(() => page.textContent('#ReachSummary'), reach().at(-1));
        const rows = await page.$$eval('#ReachTable tbody tr', (list) => list.map((r) => {
            const [problem, x, y, k, cx, cy, cells, waypoints] = [...r.cells].map((c) => c.textContent);
            const row = { waypoint: [x, y, k].map(Number), cell: [cx, cy].map(Number), problem };
            return problem === 'apart' ? { ...row, region: { cells, waypoints } } : row;
        }));
        // The counts grouped in thousands, as the summary line has them.
        const grouped = (n) => n.toLocaleString('en-US');
        assert.deepEqual(rows, problems.map((p) => (p.region
            ? { ...p, region: { cells: grouped(p.region.cells), waypoints: grouped(p.region.waypoints) } }
            : p)));
        assert.ok(rows.some((r) => r.region?.cells.includes(',')), 'a region of thousands of cells');
        // The problem, a word, stands at the left as the window's column has it; the numbers right.
        assert.deepEqual(await page.$eval('#ReachTable tbody tr', (r) => [...r.cells].slice(0, 2)
            .map((c) => getComputedStyle(c).textAlign)), ['left', 'right']);
        // F8 and Shift+F8 in reading order (the top row first), round the ends, from the
        // segment on view: (0, 0), the first of the bottom row.
        const segments = [];
        for (const { waypoint: [x, y] } of problems)
            if (!segments.some((s) => s.x === x && s.y === y))
                segments.push({ x, y });
        const before = (a, b) => (a.y !== b.y ? a.y > b.y : a.x < b.x);
        const after = (from) => segments.find((s) => before(from, s)) ?? segments[0];
        const shown = (s) => `${s.x}, ${s.y}`;
        await page.focus('#ScrollBarX');
        let at = { x: 0, y: 0 };
        // The table follows: the segment's first row is the selected one.
        const selected = () => page.$$eval('#ReachTable tbody tr',
            (list) => list.flatMap((r, i) => (r.getAttribute('aria-selected') === 'true' ? [i] : [])));
        const firstRowOf = (s) => problems.findIndex((p) => p.waypoint[0] === s.x && p.waypoint[1] === s.y);
        for (let i = 0; i < segments.length + 1; ++i) {
            at = after(at);
            await page.keyboard.press('F8');
            await expectAt(page, shown(at));
            assert.deepEqual(await selected(), [firstRowOf(at)]);
        }
        const previous = segments.findLast((s) => before(s, at)) ?? segments.at(-1);
        await page.keyboard.press('Shift+F8');
        await expectAt(page, shown(previous));
        // A click on a row, and Return on one, show its segment.
        await page.locator('#ReachTable tbody tr').nth(1).click();
        await expectAt(page, `${problems[1].waypoint[0]}, ${problems[1].waypoint[1]}`);
        assert.deepEqual(await selected(), [1]); // the row clicked, though its segment's second
        await page.keyboard.press('Shift+Tab');
        await page.keyboard.press('Enter');
        await expectAt(page, `${problems[0].waypoint[0]}, ${problems[0].waypoint[1]}`);
        // The check boxes, by the keyboard: the reach worked out again with their rules.
        await page.focus('#ReachOpenSet');
        await page.keyboard.press('Space');
        await expectValue(() => page.textContent('#ReachSummary'), reach('--open', 'set').at(-1));
        assert.equal(await page.textContent('#ReachTitle'), 'Reach (set cells open)');
        await page.keyboard.press('Tab');
        await page.keyboard.press('Space');
        await expectValue(() => page.textContent('#ReachSummary'),
            reach('--open', 'set', '--diagonal').at(-1));
        assert.equal(await page.textContent('#ReachTitle'), 'Reach (set cells open, diagonal moves)');
        assert.deepEqual(errors, []);
        await context.close();
    });

    test('the page answers keys while it works out the reach of a large level', async () => {
        // 256 × 256 segments, a quarter of their cells set at random, a waypoint in each:
        // many regions, and a reach that takes many of the page's slices.
        const dir = join(work, 'large');
        mkdirSync(dir);
        const n = 256, exponent = 8;
        let seed = 12345;
        const random = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 16 & 0xFF;
        const header = (kind) => int32(int32(Buffer.alloc(32), 0, exponent), 16, kind);
        const segments = Buffer.alloc(n * n * 516);
        for (let i = 0; i < n * n; ++i) {
            segments.writeInt32LE(2, i * 516);
            for (let b = 0; b < 512; ++b)
                segments[i * 516 + 4 + b] = random() & random();
        }
        writeFileSync(join(dir, Names[0]), Buffer.concat([header(0), segments]));
        const waypoints = Buffer.alloc(8 + n * n * 16);
        waypoints.writeInt32LE(n, 0);
        for (let i = 0; i < n * n; ++i) {
            waypoints[8 + i * 16 + 4] = 1 + random() % 63;
            waypoints[8 + i * 16 + 5] = 1 + random() % 63;
        }
        writeFileSync(join(dir, Names[1]), waypoints);
        writeFileSync(join(dir, Names[2]), Buffer.concat([header(1), Buffer.alloc(n * n * 4)]));
        const summary = spawnSync(cli, ['reach', dir], { maxBuffer: 1 << 28 }).stdout.toString().trim()
            .split('\n').at(-1);
        assert.match(summary, /^65,536 waypoints: /);

        const { page, context, errors } = await openPage();
        await load(page, dir);
        await loaded(page);
        await page.keyboard.press('Control+r');
        await page.waitForSelector('#frmReach', { state: 'visible' });
        // A key while the work goes on moves the view at once, and the work goes on.
        await page.keyboard.press('Control+ArrowRight');
        await expectValue(() => page.evaluate(() => [document.getElementById('txtXY').textContent,
            document.getElementById('ReachSummary').textContent.startsWith('Working out the reach')]),
        ['4, 0', true]);
        await expectMatch(() => page.textContent('#ReachSummary'), /^Working out the reach\u2026 \d+ %$/);
        // The page lists the first 5,000 of its 17,107 problems, and says so.
        await expectValue(() => page.textContent('#ReachSummary'),
            `${summary}; the first 5,000 are listed`);
        // Loaded again, F8 before the reach is known says it waits, where the user looks, until
        // it goes.
        await page.keyboard.press('Escape');
        await page.keyboard.press('Control+m');
        await page.waitForSelector('#frmOverview', { state: 'visible' });
        await loadMaps(page, dir);
        await expectAt(page, '0, 0');
        await page.focus('#ScrollBarX');
        await page.keyboard.press('F8');
        await expectMatch(() => page.textContent('#Status'),
            /^F8 waits for the reach, which is being worked out\u2026$/);
        await expectMatch(() => page.textContent('#MapStatus'), /, reach being worked out$/);
        await expectValue(() => page.textContent('#Status'), '', 'the note gone once F8 goes');
        assert.doesNotMatch(await page.textContent('#MapStatus'), /reach/);
        assert.notEqual(await page.textContent('#txtXY'), '0, 0');
        assert.deepEqual(errors, []);
        await context.close();
    });

    test('F5 after the files changed on disk says in one line why it cannot read them', async () => {
        const { page, context } = await openPage();
        const dir = level('changed-on-disk');
        await load(page, dir);
        await loaded(page);
        await page.focus('#btnLoad');
        await page.keyboard.press('ArrowUp');
        await expectAt(page, '0, 1');
        const bytes = readFileSync(join(dir, Names[1]));
        const original = Buffer.from(bytes);
        bytes[8] ^= 1;
        writeFileSync(join(dir, Names[1]), Buffer.concat([bytes, Buffer.alloc(16)]));
        await page.keyboard.press('F5');
        await page.waitForFunction(() => document.getElementById('Status').textContent !== '');
        assert.match(await page.textContent('#Status'), /^F5 cannot read the files again: /);
        assert.equal(await page.textContent('#txtXY'), '0, 1');
        assert.equal(await page.locator('#ScrollBarX').isDisabled(), false);
        // Chosen again with Load maps, as the note says: the note has done its work.
        writeFileSync(join(dir, Names[1]), original);
        await loadMaps(page, dir);
        await expectAt(page, '0, 0');
        assert.equal(await page.textContent('#Status'), '');
        await context.close();
    });

    test('Ctrl+C copies the position and the twelve panel texts, a line each', async () => {
        const { page, context } = await openPage();
        await context.grantPermissions(['clipboard-read', 'clipboard-write']);
        await load(page, sample);
        await loaded(page);
        await page.focus('#btnLoad');
        await page.keyboard.press('ArrowRight');
        await expectAt(page, '1, 0');
        await page.keyboard.press('Control+c');
        const labels = [];
        for (let i = 1; i <= 12; ++i)
            labels.push(await page.textContent('#Label' + i));
        await expectValue(() => page.evaluate(() => navigator.clipboard.readText()),
            ['Segment 1, 0', ...labels].join('\n') + '\n');
        await context.close();
    });

    test('a tooltip says what the cell under the mouse holds', async () => {
        const { page, context } = await openPage();
        await load(page, sample);
        await loaded(page);
        await page.locator('#imgCurrent').hover({ position: { x: 5, y: 63 } });
        await expectMatch(() => page.getAttribute('#imgCurrent', 'title'),
            /^Segment 0, 0, cell 5, 0 \(05, 00; level cell 5, 0\): (set|clear)$/);
        await page.locator('#imgUpLeft').hover({ position: { x: 1, y: 1 } });
        await expectValue(() => page.getAttribute('#imgUpLeft', 'title'), 'Outside the level');
        await page.locator('#imgInfo').hover({ position: { x: 0, y: 126 } });
        await expectMatch(() => page.getAttribute('#imgInfo', 'title'),
            /^Segment 0, 0, info cell 0, 0: (00 = Red|01 = Green|10 = Blue|11 = White)$/);
        await context.close();
    });
});

/* The map window's status line as the desktop's says it, worked out here from the view:
 * the scale, the cell and segment under the pointer ([vx, vy] of the view, or none while it
 * is off the view), then the layers on. The sample level is 8 × 8 segments, 512 cells a side. */
function mapStatus([exponent, left, top], pointer, layers) {
    const parts = [exponent < 0 ? `${(2 ** -exponent).toLocaleString('en-US')} cells a pixel`
        : exponent === 0 ? '1 pixel a cell' : `${2 ** exponent} pixels a cell`];
    if (pointer) {
        const cell = (p) => (exponent >= 0 ? Math.floor(p / 2 ** exponent) : p * 2 ** -exponent);
        const column = cell(left + pointer[0]), row = 511 - cell(top + pointer[1]);
        if (column < 0 || row < 0 || column >= 512 || row >= 512)
            parts.push('outside the level');
        else
            parts.push(`cell ${column}, ${row}`, `segment ${Math.floor(column / 64)}, ${Math.floor(row / 64)}`);
    }
    parts.push(layers.join(', '));
    return parts.join(' \u00b7 ');
}

describe('the map window', () => {
    /* The sample level on view, the map open on it and the keyboard's focus in it. */
    async function openMap(options) {
        const opened = await openPage(options);
        const { page } = opened;
        await load(page, sample);
        await loaded(page);
        await page.keyboard.press('Control+m');
        await page.waitForSelector('#Canvas', { state: 'visible' });
        await page.focus('#Canvas');
        return opened;
    }
    const viewOf = (page) => () => page.$eval('#Canvas',
        (c) => [c.dataset.exponent, c.dataset.left, c.dataset.top].map(Number));
    const statusOf = (page) => () => page.textContent('#MapStatus');

    test('the status line says the scale, the cell under the mouse and the layers', async () => {
        const { page, context, errors } = await openMap();
        const view = viewOf(page), status = statusOf(page);
        await expectValue(view, [0, 0, 0]);
        // The mouse is off the view: no cell.
        await expectValue(status, '1 pixel a cell \u00b7 segment map');
        const box = await page.locator('#Canvas').boundingBox();
        await page.mouse.move(box.x + 100, box.y + 300);
        await expectValue(status, '1 pixel a cell \u00b7 cell 100, 211 \u00b7 segment 1, 3 \u00b7 segment map');
        await page.mouse.move(box.x + 450, box.y + 20);
        await expectValue(status, mapStatus([0, 0, 0], [450, 20], ['segment map']));
        // The view keeps the overview's size, the line under it: the window grows by it, and
        // a long line neither wraps nor widens it.
        assert.deepEqual([box.width, box.height], [512, 512]);
        const line = await page.locator('#MapStatus').boundingBox();
        assert.ok(line.y >= box.y + box.height, 'the line is under the view');
        assert.equal(line.width, box.width);
        assert.ok(line.height <= 16, `one line: ${line.height}`);
        // Off the view again: the cell goes.
        await page.mouse.move(box.x - 40, box.y + 20);
        await expectValue(status, '1 pixel a cell \u00b7 segment map');
        // Zoomed out about the middle, the mouse where the level is not.
        await page.keyboard.press('-');
        await expectValue(view, [-1, -128, -128]);
        await expectValue(status, '2 cells a pixel \u00b7 segment map');
        await page.mouse.move(box.x + 10, box.y + 10);
        await expectValue(status, mapStatus([-1, -128, -128], [10, 10], ['segment map']));
        assert.match(await status(), /outside the level/);
        await page.mouse.move(box.x + 200, box.y + 201);
        await expectValue(status, '2 cells a pixel \u00b7 cell 144, 365 \u00b7 segment 2, 5 \u00b7 segment map');
        // The tooltip counts the set cells of the pixel's square, then tells its top left.
        await expectMatch(() => page.getAttribute('#Canvas', 'title'),
            /^2 \u00d7 2 cells, [0-4] set; its top left one:\nSegment 2, 5, cell 16, 45 /);
        // The layers, as the keys switch them.
        for (const key of ['i', 'w', 'g'])
            await page.keyboard.press(key);
        await expectValue(status, mapStatus([-1, -128, -128], [200, 201], ['info map', 'waypoints', 'grid']));
        await page.keyboard.press('i');
        await expectValue(status, mapStatus([-1, -128, -128], [200, 201], ['segment map', 'waypoints', 'grid']));
        // A zoom, a pan and the whole level.
        await page.keyboard.press('+');
        await page.keyboard.press('+');
        await page.keyboard.press('ArrowRight');
        await expectValue(view, [1, 384, 256]);
        await expectValue(status, mapStatus([1, 384, 256], [200, 201], ['segment map', 'waypoints', 'grid']));
        await page.keyboard.press('0');
        await page.keyboard.press('w');
        await page.keyboard.press('g');
        await expectValue(status, mapStatus([0, 0, 0], [200, 201], ['segment map']));
        // The changes, while they are shown and there are some.
        const edited = level('map-status-edited', (dir) => changeRecord(join(dir, Names[0]), 6 * 8 + 2, 512));
        await page.keyboard.press('Control+Shift+D');
        await page.setInputFiles('#CompareDialog', Names.map((n) => join(edited, n)));
        await page.waitForFunction(() => document.getElementById('Table').tBodies[0].rows.length > 0);
        await page.keyboard.press('Control+d');
        await expectValue(status, mapStatus([0, 0, 0], [200, 201], ['segment map', 'changes']));
        await page.keyboard.press('Control+d');
        await expectValue(status, mapStatus([0, 0, 0], [200, 201], ['segment map']));
        // Leaving the window by another way than its edge: the mouse off the view.
        await page.mouse.move(box.x + 200, box.y + 600);
        await expectValue(status, '1 pixel a cell \u00b7 segment map');
        assert.deepEqual(errors, []);
        await context.close();
    });

    test('Ctrl+wheel, Ctrl with +, − and 0, Shift+wheel, a sideways wheel and a double-click', async () => {
        const { page, context, errors } = await openMap();
        const view = viewOf(page);
        await expectValue(view, [0, 0, 0]);
        const box = await page.locator('#Canvas').boundingBox();
        await page.mouse.move(box.x + 100, box.y + 300);
        // Ctrl+wheel zooms as the wheel does, and never the browser's page.
        await page.keyboard.down('Control');
        let wheeled = await handled(page, '#Canvas', 'wheel');
        await page.mouse.wheel(0, -100);
        await page.keyboard.up('Control');
        await expectValue(view, [1, 100, 300]);
        assert.equal((await wheeled()).prevented, true);
        // Ctrl with − and = (the + key), and Ctrl+0: about the middle, the browser's zoom kept
        // out. Each key as the map has handled it (a listener added now runs after the page's).
        await page.evaluate(() => {
            window.mapKeysSeen = [];
            document.getElementById('Canvas').addEventListener('keydown',
                (e) => mapKeysSeen.push([e.key, e.ctrlKey, e.defaultPrevented]));
        });
        for (const [key, shown, expected] of [['Control+Minus', '-', [0, -78, 22]],
            ['Control+Equal', '=', [1, 100, 300]], ['Control+0', '0', [0, 0, 0]]]) {
            await page.keyboard.press(key);
            await expectValue(view, expected, key);
            await expectValue(() => page.evaluate(() => mapKeysSeen.at(-1)), [shown, true, true], key);
        }
        // Shift+wheel and a sideways wheel move the view by an eighth of its width a notch,
        // to the right for a turn down or right; a smaller turn by its share.
        await page.keyboard.down('Shift');
        wheeled = await handled(page, '#Canvas', 'wheel');
        await page.mouse.wheel(0, 100);
        await page.keyboard.up('Shift');
        await expectValue(view, [0, 64, 0]);
        assert.equal((await wheeled()).prevented, true);
        for (const [dx, left] of [[100, 128], [50, 160], [-100, 96]]) {
            await page.mouse.wheel(dx, 0);
            await expectValue(view, [0, left, 0], `a sideways wheel of ${dx}`);
        }
        // A double-click: its first click shows the segment, the second zooms in about the point.
        await page.mouse.dblclick(box.x + 200, box.y + 100);
        await expectValue(view, [1, 2 * (96 + 200) - 200, 100]);
        await expectAt(page, '4, 6');
        // A click on the map never moves it: segment (3, 7)'s middle is above the view here.
        await page.mouse.click(box.x + 5, box.y + 5);
        await expectAt(page, '3, 7');
        assert.deepEqual(await view(), [1, 392, 100]);
        // Moved to from elsewhere, a segment out of sight still comes to the middle.
        await page.evaluate(() => moveTo(0, 0));
        await expectAt(page, '0, 0');
        await expectValue(view, [1, 64 - 256, 960 - 256]);
        // A double-click whose clicks fall on two segments shows the first one's.
        await page.keyboard.press('0');
        await expectValue(view, [0, 0, 0]);
        await page.mouse.move(box.x + 126, box.y + 100);
        await page.mouse.down();
        await page.mouse.up();
        await page.mouse.move(box.x + 130, box.y + 100);
        await page.mouse.down({ clickCount: 2 });
        await page.mouse.up({ clickCount: 2 });
        await expectValue(view, [1, 130, 100]);
        await expectAt(page, '1, 6');
        assert.deepEqual(errors, []);
        await context.close();
    });

    test('F hides and shows the find\'s marks, kept while hidden and over a new find', async () => {
        const { page, context, errors } = await openMap();
        const status = statusOf(page);
        await page.keyboard.press('Control+f');
        await page.waitForSelector('#frmFind', { state: 'visible' });
        const query = 'set > 1200 or wp4 = 0 and y = 7';
        await page.fill('#Query', query);
        await page.press('#Query', 'Enter');
        await expectValue(status, '1 pixel a cell \u00b7 segment map, find marks');
        await expectMap(page, ['--segment', '0,0', '--find', query]);
        await page.focus('#Canvas');
        await page.keyboard.press('f');
        await expectValue(status, '1 pixel a cell \u00b7 segment map, find marks hidden');
        await expectMap(page, ['--segment', '0,0']);
        // A new find keeps them hidden.
        const other = 'x = 3';
        await page.fill('#Query', other);
        await page.press('#Query', 'Enter');
        await expectValue(() => page.textContent('#FoundCount'), '8 of 64 segments match');
        await expectValue(status, '1 pixel a cell \u00b7 segment map, find marks hidden');
        await expectMap(page, ['--segment', '0,0']);
        await page.focus('#Canvas');
        await page.keyboard.press('F');
        await expectValue(status, '1 pixel a cell \u00b7 segment map, find marks');
        await expectMap(page, ['--segment', '0,0', '--find', other]);
        assert.deepEqual(errors, []);
        await context.close();
    });

    test('R draws the reach over the map as render --map --reach does, by the Reach window\'s rules', async () => {
        const { page, context, errors } = await openMap();
        const status = statusOf(page);
        await page.focus('#Canvas');
        await page.keyboard.press('r');
        await expectValue(status, '1 pixel a cell \u00b7 segment map, reach');
        await expectMap(page, ['--segment', '0,0', '--reach']);
        await page.keyboard.press('-');
        await page.keyboard.press('-');
        await expectMap(page, ['--scale', '1/4', '--segment', '0,0', '--reach']);
        // Other rules in the Reach window: the map follows them.
        await page.keyboard.press('Control+r');
        await page.waitForSelector('#frmReach', { state: 'visible' });
        await page.focus('#ReachOpenSet');
        await page.keyboard.press('Space');
        await page.focus('#ReachDiagonal');
        await page.keyboard.press('Space');
        await expectMap(page,
            ['--scale', '1/4', '--segment', '0,0', '--reach', '--open', 'set', '--diagonal']);
        await expectValue(status,
            '4 cells a pixel \u00b7 segment map, reach (set cells open, diagonal moves)');
        // Close up, F8 brings the problem waypoint itself into the map's view.
        await page.evaluate(() => mapShowAt(4, 5, 5));
        await page.focus('#ScrollBarX');
        await page.keyboard.press('F8');
        await expectValue(() => page.textContent('#txtXY').then((t) => t !== '0, 0'), true);
        const [x, y] = (await page.textContent('#txtXY')).split(', ').map(Number);
        const json = spawnSync(cli, ['reach', sample, '--json', '--open', 'set', '--diagonal'])
            .stdout.toString().trim().split('\n').map((line) => JSON.parse(line));
        const problem = json.find((p) => p.waypoint && p.waypoint[0] === x && p.waypoint[1] === y);
        const { cell: [cx, cy] } = problem;
        const inView = await page.$eval('#Canvas', (c, [cx, cy]) => {
            const px = cx * 16 - Number(c.dataset.left), py = (511 - cy) * 16 - Number(c.dataset.top);
            return c.dataset.exponent === '4' && px >= 0 && py >= 0 && px < c.width && py < c.height
                ? [px, py] : null;
        }, [cx, cy]);
        assert.ok(inView, `cell ${cx}, ${cy} in the map's view`);
        // With R on, the tooltip over it says what it is to the reach.
        await page.click('#ReachClose'); // from over the map
        const box = await page.locator('#Canvas').boundingBox();
        await page.mouse.move(box.x + inView[0] + 8, box.y + inView[1] + 8);
        await expectMatch(() => page.getAttribute('#Canvas', 'title'), new RegExp(
            `\\nReach: [a-z ]+\\n${problem.problem === 'blocked' ? 'Blocked' : 'Apart'} waypoint ${problem.waypoint[2]}\\n`));
        await page.mouse.move(box.x - 10, box.y - 10); // off the map again
        await page.evaluate(() => mapShowAt(-2, 256, 256));
        await page.focus('#Canvas');
        await page.keyboard.press('r');
        await expectValue(status, '4 cells a pixel \u00b7 segment map');
        await expectMap(page, ['--scale', '1/4', '--segment', `${x},${y}`]);
        assert.deepEqual(errors, []);
        await context.close();
    });

    test('a right-click opens the map\'s menu, then the program\'s actions', async () => {
        const { page, context, errors } = await openMap();
        const view = viewOf(page);
        const menu = async () => {
            await page.waitForSelector('#ActionMenu', { state: 'visible' });
            return page.$$eval('#ActionMenu > *', (items) => items.map((i) => i.tagName === 'HR' ? '-'
                : [i.querySelector('.check').textContent, i.querySelector('.text').textContent,
                    i.querySelector('.keys').textContent, i.disabled ? 'off' : 'on'].join('|')));
        };
        // The program's actions as the main window's menu lists them now.
        await page.click('#imgZoom', { button: 'right', position: { x: 10, y: 20 } });
        const actions = await menu();
        assert.ok(actions.includes('\u2713|Overview|Ctrl+M|on'), actions.join(' '));
        await page.keyboard.press('Escape');
        await expectValue(() => page.isHidden('#ActionMenu'), true);
        const own = (found, checked = []) => [['Zoom in', '+'], ['Zoom out', '\u2212'], ['Whole level', '0'], '-',
            ['Info map', 'I'], ['Waypoints', 'W'], ['Grid', 'G'], ['Find marks', 'F'], ['Reach', 'R']].map((i) => i === '-' ? i
            : [checked.includes(i[0]) ? '\u2713' : '', i[0], i[1], i[0] !== 'Find marks' || found ? 'on' : 'off'].join('|'));
        await page.click('#Canvas', { button: 'right', position: { x: 100, y: 300 } });
        await expectValue(menu, [...own(false), '-', ...actions]);
        // Zoom in, about the point right-clicked.
        await page.click('#ActionMenu button:has-text("Zoom in")');
        await expectValue(view, [1, 100, 300]);
        await expectValue(() => page.isHidden('#ActionMenu'), true);
        // A layer, checked once on.
        await page.click('#Canvas', { button: 'right', position: { x: 10, y: 10 } });
        await page.click('#ActionMenu button:has-text("Grid")');
        // The mouse is on the menu, off the view.
        await expectValue(() => page.textContent('#MapStatus'), '2 pixels a cell \u00b7 segment map, grid');
        await page.click('#Canvas', { button: 'right', position: { x: 10, y: 10 } });
        await expectValue(menu, [...own(false, ['Grid']), '-', ...actions]);
        // From the keyboard, about the middle; one of the program's actions runs from here too.
        await page.keyboard.press('Escape');
        await expectValue(() => page.evaluate(() => document.activeElement.id), 'Canvas');
        await page.keyboard.press('Shift+F10');
        await expectValue(menu, [...own(false, ['Grid']), '-', ...actions]);
        await page.keyboard.press('ArrowDown'); // Zoom out
        await page.keyboard.press('Enter');
        await expectValue(view, [0, -78, 22]);
        await page.click('#Canvas', { button: 'right', position: { x: 10, y: 10 } });
        await page.click('#ActionMenu button:has-text("Go to segment")');
        await expectValue(() => page.getAttribute('#GoToDialog', 'open'), '');
        assert.deepEqual(errors, []);
        await context.close();
    });

    test('F1 lists the map window\'s keys under the program\'s', async () => {
        const { page, context } = await openMap();
        await page.keyboard.press('F1');
        await expectValue(() => page.isVisible('#frmKeys'), true);
        assert.deepEqual(await page.$$eval('#MapKeysTable thead th', (ths) => ths.map((th) => th.textContent)),
            ['in the map window', 'what it does']);
        const rows = await page.$$eval('#MapKeysTable tbody tr',
            (list) => list.map((r) => `| ${r.cells[0].textContent} | ${r.cells[1].textContent} |`));
        // The README's table is the one the desktop's Keys window shows (its tests say so).
        const readme = readFileSync(new URL('../../README.md', import.meta.url), 'utf8').split('\n');
        const from = readme.indexOf('| in the map window | what it does |') + 2;
        assert.ok(from > 1);
        assert.deepEqual(rows, readme.slice(from, readme.indexOf('', from)));
        // Under the program's keys, both in sight.
        const keys = await page.locator('#KeysScroller').boundingBox();
        const map = await page.locator('#MapKeysScroller').boundingBox();
        assert.ok(map.y >= keys.y + keys.height);
        await context.close();
    });
});

/* Changes one record of a tagged map file: a uniform one to the other kind, a payload by
 * one byte. */
function changeRecord(path, index, payloadBytes) {
    const bytes = readFileSync(path);
    let at = 32;
    for (let i = 0; i < index; ++i) {
        const tag = bytes.readInt32LE(at);
        at += 4 + (tag === 0 || tag === 1 ? 0 : payloadBytes);
    }
    const tag = bytes.readInt32LE(at);
    if (tag === 0 || tag === 1)
        bytes.writeInt32LE(1 - tag, at);
    else
        bytes[at + 4 + 7] ^= 0x5A;
    writeFileSync(path, bytes);
}

describe('comparing', () => {
    let edited;
    before(() => {
        edited = level('edited', (dir) => {
            changeRecord(join(dir, Names[0]), 6 * 8 + 2, 512); // segment (2, 6)
            changeRecord(join(dir, Names[2]), 1 * 8 + 5, 256); // segment (5, 1)
            const waypoints = readFileSync(join(dir, Names[1]));
            waypoints[8 + 16 * (6 * 8 + 4) + 4] ^= 0x21; // segment (4, 6): waypoint 1's column
            writeFileSync(join(dir, Names[1]), waypoints);
        });
    });

    async function comparing(page) {
        await load(page, edited);
        await loaded(page);
        await page.keyboard.press('Control+Shift+D');
        await page.setInputFiles('#CompareDialog', Names.map((n) => join(sample, n)));
        await page.waitForFunction(() => document.getElementById('Table').tBodies[0].rows.length > 0);
    }

    test('Compare with lists what the command line\'s diff lists', async () => {
        const { page, context } = await openPage();
        await comparing(page);
        let diff;
        try {
            diff = execFileSync(cli, ['diff', '--json', sample, edited], { encoding: 'utf8' });
        } catch (e) {
            diff = e.stdout; // status 1: different
        }
        const lines = diff.trim().split('\n').map((l) => JSON.parse(l));
        const changes = lines.filter((l) => !l.summary);
        await page.keyboard.press('Control+l');
        await expectValue(() => page.isVisible('#frmChanges'), true);
        const rows = await page.$$eval('#Table tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
        assert.deepEqual(rows.map((r) => [Number(r[0]), Number(r[1])]), changes.map((c) => c.segment));
        assert.deepEqual(rows.map((r) => [Number(r[2]), Number(r[3]), Number(r[4]), r[5]]),
            changes.map((c) => [c.added, c.removed, c.info, c.waypoints.join(', ')]));
        assert.ok(rows.some((r) => r[5] === '1'), 'a moved waypoint is listed');
        assert.match(await page.textContent('#Summary'), new RegExp(`^${changes.length} segments changed: `));
        // F6 goes round them in the same order; a click on a row goes to its segment.
        for (const change of [...changes, changes[0]]) {
            await page.keyboard.press('F6');
            await expectAt(page, change.segment.join(', '));
        }
        assert.deepEqual(await leftInFileSystem(page), []);
        await page.keyboard.press('Shift+F6');
        await expectAt(page, changes.at(-1).segment.join(', '));
        await page.click('#Table tbody tr:first-child');
        await expectAt(page, changes[0].segment.join(', '));
        await context.close();
    });

    test('Ctrl+D draws the changes and B shows the base, as the desktop draws them', async () => {
        const { page, context } = await openPage();
        await comparing(page);
        const goTo = (x, y) => page.evaluate(([x, y]) => moveTo(x, y), [x, y]);
        for (const [x, y] of [[2, 6], [5, 1], [4, 6], [3, 5]]) {
            await goTo(x, y);
            await expectAt(page, `${x}, ${y}`);
            await page.keyboard.press('Control+d');
            const png = join(work, `changes-${x}-${y}.png`);
            execFileSync(cli, ['render', edited, '--segment', `${x},${y}`, '--compare', sample, '-o', png]);
            await expectViews(page, png, `changes at ${x}, ${y}`);
            await page.keyboard.press('Control+d');
            await page.keyboard.down('b');
            const base = join(work, `base-${x}-${y}.png`);
            execFileSync(cli, ['render', sample, '--segment', `${x},${y}`, '-o', base]);
            await expectViews(page, base, `base at ${x}, ${y}`);
            await page.keyboard.up('b');
            const own = join(work, `own-${x}-${y}.png`);
            execFileSync(cli, ['render', edited, '--segment', `${x},${y}`, '-o', own]);
            await expectViews(page, own, `level at ${x}, ${y}`);
        }
        await context.close();
    });

    test('F5 after a Load maps cancelled or failed brings back the level and its changes', async () => {
        const { page, context } = await openPage();
        await comparing(page);
        const rows = () => page.$$eval('#Table tbody tr', (trs) => trs.map((tr) => tr.textContent));
        const listed = await rows();
        const broken = level('broken-load', (dir) => writeFileSync(join(dir, Names[1]), Buffer.alloc(7)));
        for (const files of [null, Names.map((n) => join(broken, n))]) {
            const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#btnLoad')]);
            if (files) {
                await chooser.setFiles(files);
                assert.equal(await message(page), 'Error reading waypoint file.');
                await page.click('#MessageOk');
                await page.waitForSelector('#MessageBox', { state: 'hidden' });
            } // else the chooser is left unanswered, as a cancel leaves it
            await expectValue(() => page.locator('#ScrollBarX').isDisabled(), true);
            await page.keyboard.press('F5');
            await loaded(page);
            assert.deepEqual(await rows(), listed);
            assert.equal(await page.getAttribute('#MessageBox', 'open'), null);
        }
        await context.close();
    });

    test('a base of another size is refused with both sizes', async () => {
        const { page, context } = await openPage();
        await load(page, sample);
        await loaded(page);
        const tiny = join(work, 'tiny');
        mkdirSync(tiny);
        writeFileSync(join(tiny, Names[0]), Buffer.alloc(36));
        writeFileSync(join(tiny, Names[1]), int32(Buffer.alloc(8 + 16), 0, 1));
        writeFileSync(join(tiny, Names[2]), int32(Buffer.alloc(36), 16, 1));
        await page.keyboard.press('Control+Shift+D');
        await page.setInputFiles('#CompareDialog', Names.map((n) => join(tiny, n)));
        assert.equal(await message(page), 'These levels cannot be compared: the base is 1 × 1 '
            + 'segments, the level on view 8 × 8 segments.');
        await context.close();
    });
});

function int32(buffer, offset, value) {
    buffer.writeInt32LE(value, offset);
    return buffer;
}

describe('broken files', () => {
    const cut = (name, bytes) => (dir) => writeFileSync(join(dir, name),
        readFileSync(join(dir, name)).subarray(0, bytes));
    const rows = [
        ['a segment map cut short', cut(Names[0], 100), 'Error reading file.'],
        ['a waypoint file cut short', cut(Names[1], 20), 'Error reading waypoint file.'],
        ['an info map cut short', cut(Names[2], 300), 'Error reading info file.'],
        ['the info map at the segment map\'s name',
            (dir) => copyFileSync(join(sample, Names[2]), join(dir, Names[0])), 'You loaded the Info map!'],
        ['the segment map at the info map\'s name',
            (dir) => copyFileSync(join(sample, Names[0]), join(dir, Names[2])), 'You didn\'t load the Info map!'],
        ['waypoints of another level',
            (dir) => writeFileSync(join(dir, Names[1]), int32(Buffer.alloc(8 + 16 * 16), 0, 4)),
            'Files don\'t match.'],
        ['an info map of another size',
            (dir) => writeFileSync(join(dir, Names[2]), int32(int32(Buffer.alloc(36), 0, 0), 16, 1)),
            'Files don\'t match.'],
        ['a level too large for the page',
            (dir) => writeFileSync(join(dir, Names[0]), int32(Buffer.alloc(32 + 4 * 2048 * 2048), 0, 11)),
            /^This level is too large to view: 2,?048 × 2,?048 segments need .* over this viewer's limit of 3,?072 MiB\.$/],
    ];
    for (const [name, edit, expected] of rows)
        test(name, async () => {
            const { page, context } = await openPage();
            await load(page, sample);
            await loaded(page);
            await load(page, level(name.replace(/\W+/g, '-'), edit));
            const text = await message(page);
            if (expected instanceof RegExp)
                assert.match(text, expected);
            else
                assert.equal(text, expected);
            assert.equal(await page.getAttribute('#MessageBox', 'open'), '');
            assert.equal(await page.locator('#ScrollBarX').isDisabled(), true);
            assert.equal(await page.locator('#ScrollBarY').isDisabled(), true);
            // The pictures of the level before stay, as the desktop's do.
            assert.equal(await page.textContent('#txtXY'), '0, 0');
            assert.deepEqual(await leftInFileSystem(page), []);
            await context.close();
        });

    test('a dropped folder without one of the files: the loader names it', async () => {
        const { page, context } = await openPage();
        const files = [Names[0], Names[2], 'notes.txt'].map((n) => ({
            name: n, bytes: n.endsWith('.raw') ? [...readFileSync(join(sample, n))] : [1, 2, 3],
        }));
        // The folder's files as the drop hands them over once read from its entry.
        await page.evaluate((files) => loadLevel(
            files.map((f) => new File([new Uint8Array(f.bytes)], f.name)), 'My Level'), files);
        assert.equal(await message(page), 'Error opening file: /My Level/Infantry.raw.');
        assert.equal(await page.locator('#ScrollBarX').isDisabled(), true);
        assert.deepEqual(await leftInFileSystem(page), []);
        await context.close();
    });

    test('files that are not the level\'s three are refused by name', async () => {
        const { page, context } = await openPage();
        await load(page, sample, Names.slice(0, 2));
        assert.equal(await message(page),
            'Choose the level\'s three files: Infantry1Level0Map.raw, Infantry.raw, InfantryInfo.raw');
        await context.close();
    });
});

describe('privacy', () => {
    test('nothing is requested once the page is in, and the policy allows only its own files', async () => {
        const { page, requests, errors, context } = await openPage();
        const origin = new URL(address).origin;
        assert.ok(requests.every((url) => url.startsWith(origin)), requests.join(' '));
        const before = requests.length;
        await load(page, sample);
        await loaded(page);
        await page.focus('#btnLoad');
        await page.keyboard.press('ArrowRight');
        await expectAt(page, '1, 0');
        await page.locator('#imgZoom').hover({ position: { x: 10, y: 10 } });
        await expectMatch(() => page.getAttribute('#imgZoom', 'title'), /^Segment 1, 0, /);
        assert.deepEqual(requests.slice(before), []);
        // A request the page's own code might make is blocked by its policy.
        const blocked = await page.evaluate(async () => {
            try {
                await fetch('http://example.invalid/');
                return false;
            } catch {
                return true;
            }
        });
        assert.equal(blocked, true);
        const policy = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
        assert.match(policy, /default-src 'none'/);
        assert.deepEqual(errors, []);
        await context.close();
    });
});
