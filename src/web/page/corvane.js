'use strict';
/*
 * The page's window: the controls of frmMain, the load of a level's three files from the
 * chooser or a drop, the scroll bars and keys of the desktop viewer. The level is read and
 * drawn by the core compiled to WebAssembly (corvane-core.js); this script only moves
 * files in and pixels and texts out.
 */

// The views in the order the core draws them: the tiles round from the lower left, the
// segment itself, then the zoom views and the info view.
const ViewIds = ['imgDownLeft', 'imgLeft', 'imgUpLeft', 'imgUp', 'imgUpRight', 'imgRight',
    'imgDownRight', 'imgDown', 'imgCurrent', 'imgZoom', 'imgZoomUp', 'imgZoomRight', 'imgInfo'];
const LevelFileNames = ['Infantry1Level0Map.raw', 'Infantry.raw', 'InfantryInfo.raw'];

const $ = (id) => document.getElementById(id);
let core = null; // the WebAssembly module once it runs
let count = 0; // segments a side of the level on view; 0 before a load completes
let chosen = null; // the File objects of the level on view, for F5

var Module = {
    onRuntimeInitialized() {
        core = Module;
        document.body.dataset.ready = 'true';
    },
    print() {},
    printErr() {},
};

function call(name, returns, types, args) {
    return core.ccall(name, returns, types, args);
}

function showMessage(text) {
    $('MessageText').textContent = text;
    const box = $('MessageBox');
    if (!box.open)
        box.showModal();
}

function setStatus(text) {
    $('Status').textContent = text;
}

/* The bars as the desktop sets them: disabled over 0 to 100 until a load completes. */
function disableBars() {
    for (const id of ['ScrollBarX', 'ScrollBarY'])
        $(id).disabled = true;
}

function position() {
    return { x: Number($('ScrollBarX').value), y: count - 1 - Number($('ScrollBarY').value) };
}

function showSegment(x, y) {
    if (!call('cv_show', 'number', ['number', 'number'], [x, y]))
        return;
    outlineCurrent(x, y);
    $('txtXY').textContent = call('cv_text', 'string', ['number'], [12]);
    for (let i = 0; i < 12; ++i)
        $('Label' + (i + 1)).textContent = call('cv_text', 'string', ['number'], [i]);
    ViewIds.forEach((id, view) => {
        const canvas = canvases[view];
        const at = core._cv_view_bytes(view) >>> 0;
        canvas.picture.data.set(core.HEAPU8.subarray(at, at + canvas.picture.data.length));
        canvas.context.putImageData(canvas.picture, 0, 0);
    });
}

/* Each view's canvas, its context and the picture handed to it, made once. */
const canvases = ViewIds.map((id) => {
    const canvas = $(id);
    return {
        context: canvas.getContext('2d'),
        picture: new ImageData(canvas.width, canvas.height),
    };
});

function barsChanged() {
    if (count === 0)
        return;
    const { x, y } = position();
    showSegment(x, y);
}

/* Moves the view to (x, y), clamped to the level, as a move of the bars. */
function moveTo(x, y) {
    if (count === 0)
        return;
    x = Math.min(Math.max(x, 0), count - 1);
    y = Math.min(Math.max(y, 0), count - 1);
    const now = position();
    if (x === now.x && y === now.y)
        return;
    $('ScrollBarX').value = String(x);
    $('ScrollBarY').value = String(count - 1 - y);
    showSegment(x, y);
}

/* Files into the in-memory file system, under folder, by their names. */
async function putFiles(folder, files) {
    const paths = [];
    try {
        core.FS.mkdir(folder);
    } catch (e) {
        // there already
    }
    for (const file of files) {
        const path = folder + '/' + file.name;
        core.FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
        paths.push(path);
    }
    return paths;
}

function removeFiles(folder, paths) {
    for (const path of paths) {
        try {
            core.FS.unlink(path);
        } catch (e) {
            // never written
        }
    }
    try {
        core.FS.rmdir(folder);
    } catch (e) {
        // not empty or not there: no matter
    }
}

/* Loads a level from the files chosen or dropped: exactly the three files by their names,
 * or the three of a folder. */
async function loadLevel(files, folderName) {
    if (!core)
        return;
    count = 0;
    disableBars();
    let level = null;
    if (folderName === undefined) {
        const names = files.map((f) => f.name);
        if (files.length === 3 && LevelFileNames.every((n) => names.includes(n)))
            level = LevelFileNames.map((n) => files[names.indexOf(n)]);
    } else {
        level = LevelFileNames.map((n) => files.find((f) => f.name === n));
    }
    if (!level) {
        call('cv_load', 'number', ['string', 'string', 'string'], ['', '', '']);
        showMessage('Choose the level\'s three files: ' + LevelFileNames.join(', '));
        return;
    }
    const folder = '/' + (folderName || 'level');
    let paths = [];
    let loaded = 0;
    try {
        paths = await putFiles(folder, level.filter((f) => f));
        const at = (i) => folder + '/' + LevelFileNames[i];
        loaded = call('cv_load', 'number', ['string', 'string', 'string'], [at(0), at(1), at(2)]);
    } catch (e) {
        removeFiles(folder, paths);
        showMessage(e && e.name === 'NotReadableError'
            ? 'The browser could not read the files: ' + e.message
            : 'Not enough memory');
        return;
    }
    removeFiles(folder, paths);
    if (!loaded) {
        showMessage(call('cv_message', 'string', [], []));
        return;
    }
    chosen = { files: level, folderName };
    count = call('cv_count', 'number', [], []);
    overviewPicture = false;
    for (const id of ['ScrollBarX', 'ScrollBarY']) {
        const bar = $(id);
        bar.disabled = false;
        bar.max = String(count - 1);
    }
    $('ScrollBarX').value = '0';
    $('ScrollBarY').value = String(count - 1);
    showSegment(0, 0);
}

/* A dropped folder's files, one level deep. */
function folderFiles(entry) {
    return new Promise((resolve) => {
        const reader = entry.createReader();
        const entries = [];
        const next = () => reader.readEntries((some) => {
            if (some.length === 0) {
                Promise.all(entries.filter((e) => e.isFile).map(
                    (e) => new Promise((done) => e.file(done, () => done(null)))))
                    .then((files) => resolve(files.filter((f) => f)));
                return;
            }
            entries.push(...some);
            next();
        }, () => resolve([]));
        next();
    });
}

async function dropped(event) {
    event.preventDefault();
    $('frmMain').classList.remove('dropping');
    const items = [...event.dataTransfer.items].filter((i) => i.kind === 'file');
    const entries = items.map((i) => (i.webkitGetAsEntry ? i.webkitGetAsEntry() : null));
    if (entries.length === 1 && entries[0] && entries[0].isDirectory) {
        await loadLevel(await folderFiles(entries[0]), entries[0].name);
        return;
    }
    await loadLevel([...event.dataTransfer.files]);
}

function stepBar(bar, key) {
    const steps = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1, PageUp: -4, PageDown: 4 };
    const max = Number(bar.max);
    let value = Number(bar.value);
    if (key in steps)
        value += steps[key];
    else if (key === 'Home')
        value = 0;
    else if (key === 'End')
        value = max;
    else
        return false;
    value = Math.min(Math.max(value, 0), max);
    if (value !== Number(bar.value)) {
        bar.value = String(value);
        barsChanged();
    }
    return true;
}

function keyDown(event) {
    if ($('MessageBox').open || $('GoToDialog').open)
        return;
    const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] };
    if (event.key === 'F5') {
        // Never the page's own reload: that would throw the level away.
        event.preventDefault();
        reload();
        return;
    }
    if (event.ctrlKey && !event.altKey && event.key in arrows) {
        event.preventDefault();
        const { x, y } = position();
        moveTo(x + 4 * arrows[event.key][0], y + 4 * arrows[event.key][1]);
        return;
    }
    if (event.ctrlKey && !event.shiftKey && (event.key === 'g' || event.key === 'G')) {
        event.preventDefault();
        goToSegment();
        return;
    }
    if (event.ctrlKey && !event.shiftKey && (event.key === 'm' || event.key === 'M')) {
        event.preventDefault();
        toggleOverview();
        return;
    }
    if (event.ctrlKey && (event.key === 'c' || event.key === 'C') && count > 0
        && !window.getSelection().toString()) {
        event.preventDefault();
        copySegment();
        return;
    }
    if (event.ctrlKey || event.altKey || event.metaKey)
        return;
    const focused = document.activeElement;
    if (focused && focused.type === 'range') {
        if (stepBar(focused, event.key))
            event.preventDefault();
        return;
    }
    if (focused === $('btnLoad') && event.key in arrows) {
        event.preventDefault();
        const { x, y } = position();
        moveTo(x + arrows[event.key][0], y + arrows[event.key][1]);
    }
}

/* The "Go to segment" dialog: Return shows the segment typed, Escape changes nothing. */
function goToSegment() {
    if (count === 0)
        return;
    const dialog = $('GoToDialog');
    const { x, y } = position();
    for (const [id, value] of [['SpinX', x], ['SpinY', y]]) {
        $(id).max = String(count - 1);
        $(id).value = String(value);
    }
    dialog.returnValue = '';
    dialog.showModal();
    $('SpinX').select();
}

function goToClosed() {
    if ($('GoToDialog').returnValue !== 'ok')
        return;
    moveTo(Number($('SpinX').value), Number($('SpinY').value));
}

/* The overview's own window: the whole level, the segment on view outlined; a click or a
 * drag shows the segment under the mouse. */
let overviewPicture = false; // drawn for the level on view
let overviewSide = 1; // pixels a side of one segment's square

function segmentSquare(count) {
    return Math.max(1, Math.floor(512 / Math.min(count, 512)));
}

function drawOverview() {
    if (count === 0 || overviewPicture)
        return;
    const at = call('cv_overview', 'number', [], []) >>> 0;
    const side = call('cv_overview_side', 'number', [], []);
    if (!at)
        return;
    const canvas = $('Canvas');
    canvas.width = canvas.height = side;
    canvas.getContext('2d').putImageData(
        new ImageData(new Uint8ClampedArray(core.HEAPU8.buffer, at, side * side * 4).slice(), side, side), 0, 0);
    overviewSide = segmentSquare(count);
    overviewPicture = true;
    $('Nothing').hidden = true;
    $('OverviewScroller').hidden = false;
}

function outlineCurrent(x, y) {
    const box = $('OverviewCurrent').style;
    box.left = x * overviewSide + 'px';
    box.top = (count - 1 - y) * overviewSide + 'px';
    box.width = box.height = overviewSide + 'px';
}

function toggleOverview() {
    const frame = $('frmOverview');
    if (frame.open) {
        frame.close();
        return;
    }
    frame.show();
    drawOverview();
    if (count > 0) {
        const { x, y } = position();
        outlineCurrent(x, y);
    }
}

function pickOverview(event) {
    if (count === 0 || !(event.buttons & 1))
        return;
    const box = $('Canvas').getBoundingClientRect();
    const clamp = (v) => Math.min(Math.max(v, 0), count - 1);
    const column = clamp(Math.floor((event.clientX - box.left) / overviewSide));
    const rowFromTop = clamp(Math.floor((event.clientY - box.top) / overviewSide));
    moveTo(column, count - 1 - rowFromTop);
}

function copySegment() {
    const text = call('cv_segment_text', 'string', [], []);
    if (navigator.clipboard)
        navigator.clipboard.writeText(text).catch(() => setStatus('The browser did not allow copying.'));
}

async function reload() {
    if (!chosen) {
        setStatus('F5 reads the level\'s files again once a level is loaded.');
        return;
    }
    const { x, y } = position();
    try {
        // A File the user changed since choosing it can no longer be read in most browsers.
        await Promise.all(chosen.files.filter((f) => f).map((f) => f.slice(0, 1).arrayBuffer()));
    } catch (e) {
        setStatus('F5 cannot read the files again: this browser lets a page read a file only as it '
            + 'was when it was chosen; choose it again with Load maps.');
        return;
    }
    await loadLevel(chosen.files.filter((f) => f), chosen.folderName);
    if (count > 0)
        moveTo(x, y);
    setStatus('');
}

function tipFor(canvas, view, event) {
    if (count === 0) {
        canvas.removeAttribute('title');
        return;
    }
    const text = call('cv_tip', 'string', ['number', 'number', 'number'],
        [view, Math.floor(event.offsetX), Math.floor(event.offsetY)]);
    if (text)
        canvas.title = text;
    else
        canvas.removeAttribute('title');
}

function start() {
    $('btnLoad').addEventListener('click', () => {
        count = 0;
        disableBars();
        if (core)
            call('cv_clear', null, [], []);
        $('OpenDialog').value = '';
        $('OpenDialog').click();
    });
    $('OpenDialog').addEventListener('change', () => loadLevel([...$('OpenDialog').files]));
    $('ScrollBarX').addEventListener('input', barsChanged);
    $('ScrollBarY').addEventListener('input', barsChanged);
    ViewIds.forEach((id, view) => {
        const canvas = $(id);
        canvas.addEventListener('mousemove', (e) => tipFor(canvas, view, e));
    });
    const frame = $('frmMain');
    document.addEventListener('dragover', (e) => {
        e.preventDefault();
        frame.classList.add('dropping');
    });
    document.addEventListener('dragleave', () => frame.classList.remove('dropping'));
    document.addEventListener('drop', dropped);
    document.addEventListener('keydown', keyDown);
    $('GoToDialog').addEventListener('close', goToClosed);
    $('Canvas').addEventListener('mousedown', pickOverview);
    $('Canvas').addEventListener('mousemove', pickOverview);
}

start();
