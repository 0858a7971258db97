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
        readActions();
        document.body.dataset.ready = 'true';
    },
    // Never a page that has silently died: should the core ever stop, the box says so.
    onAbort(what) {
        count = 0;
        disableBars();
        showMessage('The viewer stopped (' + what + '); reload the page to start it again.');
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

/* Disabled, as the window's bars are while a load is under way and after one failed. */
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
    mapFollow(x, y);
    reachFollow(x, y);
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

/* A level's files into the in-memory file system, under folder, by their names. */
async function putFiles(folder, files) {
    try {
        core.FS.mkdir(folder);
    } catch (e) {
        // there already
    }
    for (const file of files)
        core.FS.writeFile(folder + '/' + file.name, new Uint8Array(await file.arrayBuffer()));
}

/* Whatever of them was written, gone again: the store holds what was read. */
function removeFiles(folder) {
    for (const name of LevelFileNames) {
        try {
            core.FS.unlink(folder + '/' + name);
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

/* Exactly the level's three files, by their names, in the prompts' order; none (and the
 * box says so) for any other choice, as a drop of other files on the window is none. */
function threeByName(files) {
    const names = files.map((f) => f.name);
    if (files.length === 3 && LevelFileNames.every((n) => names.includes(n)))
        return LevelFileNames.map((n) => files[names.indexOf(n)]);
    showMessage('Choose the level\'s three files: ' + LevelFileNames.join(', '));
    return null;
}

/* The three files into the page's file system under folder, read there by one of the
 * core's loads (cv_load, cv_reload or cv_compare_with), and gone again. True when read;
 * otherwise the core's message is in the box, or unreadable(error) says why the browser
 * would not hand the files over. */
async function readLevel(folder, files, load, unreadable) {
    let done = 0;
    try {
        await putFiles(folder, files);
        done = call(load, 'number', ['string', 'string', 'string'],
            LevelFileNames.map((n) => folder + '/' + n));
    } catch (e) {
        removeFiles(folder);
        unreadable(e);
        return false;
    }
    removeFiles(folder);
    if (!done)
        showMessage(call('cv_message', 'string', [], []));
    return Boolean(done);
}

function cannotRead(e) {
    showMessage(e && e.name === 'NotReadableError'
        ? 'The browser could not read the files: ' + e.message
        : 'Not enough memory');
}

/* Loads a level from the files chosen or dropped: exactly the three files by their names,
 * or the three of a folder. */
async function loadLevel(files, folderName) {
    if (!core)
        return;
    const level = folderName === undefined
        ? threeByName(files)
        : LevelFileNames.map((n) => files.find((f) => f.name === n));
    if (!level)
        return; // other files dropped change nothing, as on the window
    count = 0;
    disableBars();
    reachChanged();
    // A folder's missing file is not there to be read, and the loader says so.
    const folder = '/' + (folderName || 'level');
    if (!await readLevel(folder, level.filter((f) => f), 'cv_load', cannotRead))
        return;
    chosen = { files: level, folderName };
    setStatus(''); // what the note said was of the level before
    count = call('cv_count', 'number', [], []);
    changesChanged();
    setBars();
    mapForLevel();
    showSegment(0, 0);
}

/* The bars over the level, at its lower left corner, as a load leaves them. */
function setBars() {
    for (const id of ['ScrollBarX', 'ScrollBarY']) {
        const bar = $(id);
        bar.disabled = false;
        bar.max = String(count - 1);
    }
    $('ScrollBarX').value = '0';
    $('ScrollBarY').value = String(count - 1);
}

/* "Compare with": the second level's three files, chosen as Load maps chooses, become the
 * base the level on view is compared against. */
async function compareWith(files) {
    if (count === 0)
        return;
    if (!threeByName(files))
        return;
    if (!await readLevel('/base', files, 'cv_compare_with', cannotRead))
        return;
    changesChanged();
    const { x, y } = position();
    showSegment(x, y);
}

/* Rows 0 to count − 1 of a table of segments, each from its tab-separated text, each one
 * a stop of Tab for Return to pick. */
function listRows(body, count, rowText) {
    for (let i = 0; i < count; ++i) {
        const row = body.insertRow();
        row.tabIndex = 0;
        for (const text of rowText(i).split('\t'))
            row.insertCell().textContent = text;
    }
}

/* The Changes window, the overview's marks and the views follow every new comparison. */
function changesChanged() {
    listMatches(); // found again with the level or its base
    reachChanged();
    const body = $('Table').tBodies[0];
    body.replaceChildren();
    if (count === 0) {
        $('Summary').textContent = 'Nothing to compare yet: load a level, and its changes since '
            + 'will be listed here.';
        return;
    }
    $('Summary').textContent = call('cv_changes_summary', 'string', [], []);
    listRows(body, call('cv_change_count', 'number', [], []),
        (i) => call('cv_change', 'string', ['number'], [i]));
    if ($('frmOverview').open)
        mapForLevel();
}

/* The rows the Find window lists at most: a browser's table of a million rows would stop
 * the page for many seconds. The count says how many there are; F3 steps through all. */
const ListedMatches = 5000;

/* The Find window and the map's marks follow every query and every new level or base. */
function findChanged() {
    listMatches();
    if ($('frmOverview').open)
        mapForLevel();
}

function listMatches() {
    const table = $('FoundTable');
    const head = table.tHead.rows[0];
    head.replaceChildren();
    table.tBodies[0].replaceChildren();
    if (!call('cv_find_has_query', 'number', [], [])) {
        $('FoundCount').textContent = 'Type a query and press Return: the segments it matches '
            + 'are listed here, top row first.';
    } else if (count === 0) {
        $('FoundCount').textContent = 'No level on view: its matches will be listed here.';
    } else {
        for (const name of call('cv_match_columns', 'string', [], []).split('\t'))
            head.appendChild(document.createElement('th')).textContent = name;
        const matches = call('cv_match_count', 'number', [], []);
        const listed = Math.min(matches, ListedMatches);
        listRows(table.tBodies[0], listed, (i) => call('cv_match', 'string', ['number'], [i]));
        $('FoundCount').textContent = call('cv_find_count', 'string', [], [])
            + (listed < matches ? `; the first ${listed.toLocaleString('en-US')} are listed` : '');
    }
}

/* The Reach window: worked out once it has been opened (or F8 pressed), again after every
 * load, reload and change of a check box. The page has one thread: the work goes a slice at
 * a time between the page's events, its progress said in the window. */
let reachWanted = false;
let reachRules = null; // the check boxes the known reach, or the work under way, is for
let reachWorking = false;
let reachStep = null; // F8 or Shift+F8 pressed while the reach was not known
let reachCells = false; // the work under way keeps the cells' classes

function reachOptions() {
    return [$('ReachOpenSet').checked ? 1 : 0, $('ReachDiagonal').checked ? 1 : 0];
}

/* "set cells open, diagonal moves" for the check boxes; '' for the default rules. */
function reachRulesText() {
    return call('cv_reach_rules', 'string', ['number', 'number'], reachOptions());
}

/* The Reach window's title names rules other than the default, as the desktop's does. */
function showReachRules() {
    const rules = reachRulesText();
    $('ReachTitle').textContent = rules ? `Reach (${rules})` : 'Reach';
}

/* F8 waits for the reach: the map's status line says so, by the rules it waits for. */
function reachStatusBits() {
    const [openSet, diagonal] = reachOptions();
    return (reachStep !== null && reachWorking ? ReachAwaited : 0) | (openSet ? ReachOpenSet : 0)
        | (diagonal ? ReachDiagonal : 0);
}

/* The note under the window while F8 waits for the reach; gone once it goes, or says why
 * it cannot. */
const F8Waits = 'F8 waits for the reach, which is being worked out';

function reachStepSettled(problem) {
    reachStep = null;
    if ($('Status').textContent.startsWith(F8Waits))
        setStatus('');
    showMapStatus();
    if (problem)
        showMessage(problem);
}

/* The map's reach layer needs the classes of the cells, which cost a second flood. */
function reachCellsWanted() {
    return (map.layers & ReachLayer) !== 0;
}

function reachKnown() {
    const known = count > 0 ? call('cv_reach_known', 'number', [], []) : 0;
    return known > (reachCellsWanted() ? 1 : 0)
        && reachRules !== null && reachRules.join() === reachOptions().join();
}

function reachChanged() {
    if (!reachWanted && !reachCellsWanted())
        return;
    const body = $('ReachTable').tBodies[0];
    if (count === 0) {
        body.replaceChildren();
        $('ReachSummary').textContent = 'No level on view: its reach will be shown here.';
        if (reachStep !== null)
            reachStepSettled('');
        reachRules = null;
        return;
    }
    if (reachKnown()) {
        listProblems();
        drawMap();
        return;
    }
    const rules = reachOptions();
    // Already under way with these rules on this level: it goes on.
    if (reachWorking && call('cv_reach_working', 'number', [], []) && reachRules !== null
        && reachRules.join() === rules.join() && reachCells === reachCellsWanted())
        return;
    body.replaceChildren();
    reachCells = reachCellsWanted();
    if (!call('cv_reach_start', 'number', ['number', 'number', 'number'],
        [...rules, reachCells ? 1 : 0])) {
        reachRules = null;
        const problem = call('cv_message', 'string', [], []);
        $('ReachSummary').textContent = problem;
        if (reachStep !== null)
            reachStepSettled(problem);
        return;
    }
    reachRules = rules;
    $('ReachSummary').textContent = 'Working out the reach\u2026';
    if (!reachWorking) {
        reachWorking = true;
        setTimeout(workOutReach, 0);
    }
}

/* A slice of the work, then the page's events, then the next slice. */
function workOutReach() {
    const done = count > 0 ? call('cv_reach_step', 'number', ['number'], [20]) : -1;
    if (done >= 0 && done < 1000) {
        $('ReachSummary').textContent = `Working out the reach\u2026 ${Math.floor(done / 10)} %`;
        setTimeout(workOutReach, 0);
        return;
    }
    reachWorking = false;
    if (done === -2) {
        reachRules = null;
        const problem = call('cv_message', 'string', [], []);
        $('ReachSummary').textContent = problem;
        if (reachStep !== null) // the key waited for it: it says why it goes nowhere
            reachStepSettled(problem);
        return;
    }
    if (done < 0) // let go as the level changed: what changed it starts it again
        return;
    listProblems();
    drawMap();
    if (reachStep !== null) {
        const forward = reachStep;
        reachStepSettled('');
        nextProblem(forward);
    }
}

function listProblems() {
    const body = $('ReachTable').tBodies[0];
    body.replaceChildren();
    const problems = call('cv_reach_problem_count', 'number', [], []);
    const listed = Math.min(problems, ListedMatches);
    listRows(body, listed, (i) => call('cv_reach_problem', 'string', ['number'], [i]));
    $('ReachSummary').textContent = call('cv_reach_summary', 'string', [], [])
        + (listed < problems ? `; the first ${listed.toLocaleString('en-US')} are listed` : '');
    const at = position();
    reachFollow(at.x, at.y);
}

/* The table follows the segment on view: its first row becomes the selected one and comes
 * into sight. A row of that segment already selected stays, as a click on a segment's
 * second row leaves it. */
function reachFollow(x, y) {
    const rows = [...$('ReachTable').tBodies[0].rows];
    const of = (row) => Number(row.cells[1].textContent) === x
        && Number(row.cells[2].textContent) === y;
    const selected = rows.find((row) => row.getAttribute('aria-selected') === 'true');
    if (selected && of(selected))
        return;
    selected?.removeAttribute('aria-selected');
    const first = rows.find(of);
    if (!first)
        return;
    first.setAttribute('aria-selected', 'true');
    if ($('frmReach').open)
        first.scrollIntoView({ block: 'nearest' });
}

function showReach() {
    reachWanted = true;
    showWindow($('frmReach'));
    reachChanged();
}

function nextProblem(forward) {
    if (count === 0)
        return;
    if (!reachKnown()) { // taken once the reach is known
        reachWanted = true;
        reachStep = forward;
        reachChanged();
        if (reachStep !== null && reachWorking) {
            const rules = reachRulesText();
            setStatus(F8Waits + (rules ? ` (${rules})` : '') + '\u2026');
            showMapStatus();
        }
        return;
    }
    const next = call('cv_next_problem', 'number', ['number'], [forward ? 1 : 0]);
    if (next < 0)
        return;
    const x = next % count, y = Math.floor(next / count);
    moveTo(x, y);
    // Close up, the segment in the map's view may leave its waypoint out of it: the map
    // shows the first of the segment's problems.
    const first = [...$('ReachTable').tBodies[0].rows].find((row) =>
        Number(row.cells[1].textContent) === x && Number(row.cells[2].textContent) === y);
    if (first)
        mapReveal(Number(first.cells[4].textContent), Number(first.cells[5].textContent));
}

function pickProblem(row) {
    if (!row || row.parentNode !== $('ReachTable').tBodies[0])
        return;
    row.parentNode.querySelector('[aria-selected]')?.removeAttribute('aria-selected');
    row.setAttribute('aria-selected', 'true');
    moveTo(Number(row.cells[1].textContent), Number(row.cells[2].textContent));
}

/* Return in the query: it becomes the find's, and the run's list to pick from. */
function enterQuery() {
    const text = $('Query').value;
    const problem = call('cv_find', 'string', ['string'], [text]);
    if (text.trim() !== '') {
        const list = $('Queries');
        for (const option of [...list.options])
            if (option.value === text)
                option.remove();
        const option = document.createElement('option');
        option.value = text;
        list.prepend(option);
        while (list.options.length > 20)
            list.lastElementChild.remove();
    }
    findChanged();
    if (problem !== '')
        $('FoundCount').textContent = problem;
}

function showFind() {
    showWindow($('frmFind'));
    $('Query').focus();
    $('Query').select();
}

function nextMatch(forward) {
    const next = call('cv_next_match', 'number', ['number'], [forward ? 1 : 0]);
    if (next >= 0)
        moveTo(next % count, Math.floor(next / count));
}

function pickMatch(row) {
    if (row && row.parentNode === $('FoundTable').tBodies[0])
        moveTo(Number(row.cells[0].textContent), Number(row.cells[1].textContent));
}

function pickChange(row) {
    if (row && row.parentNode === $('Table').tBodies[0])
        moveTo(Number(row.cells[0].textContent), Number(row.cells[1].textContent));
}

function toggleChangesShown() {
    if (count === 0)
        return;
    call('cv_set_changes_shown', null, ['number'], [call('cv_changes_shown', 'number', [], []) ? 0 : 1]);
    changesChanged();
    const { x, y } = position();
    showSegment(x, y);
}

/* B held shows the base; a held key's repeats are no change of mind. */
let baseShown = false;
function showBase(shown) {
    if (count === 0 || shown === baseShown)
        return;
    baseShown = shown;
    call('cv_set_base_shown', null, ['number'], [shown ? 1 : 0]);
    const { x, y } = position();
    showSegment(x, y);
}

function nextChange(forward) {
    const at = call('cv_next_change', 'number', ['number'], [forward ? 1 : 0]);
    if (at >= 0)
        moveTo(at % count, Math.floor(at / count));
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

/* The table of actions the desktop window's keys, context menu and Keys window are made
 * from, read from the core once it runs: the page's are made from the same entries. */
let actions = [];
/* The map window's own keys, as its Keys window lists them: [keys, words]. */
let mapKeys = [];

// The table's key names where a browser's differ.
const BrowserKeys = { Left: 'ArrowLeft', Right: 'ArrowRight', Up: 'ArrowUp', Down: 'ArrowDown', Menu: 'ContextMenu' };

function keyMatcher(name) {
    const parts = name.split('+');
    const key = BrowserKeys[parts.at(-1)] || parts.at(-1);
    const held = new Set(parts.slice(0, -1));
    return (e) => e.ctrlKey === held.has('Ctrl') && e.shiftKey === held.has('Shift')
        && e.altKey === held.has('Alt') && !e.metaKey
        && (key.length === 1 ? e.key.toLowerCase() === key.toLowerCase() : e.key === key);
}

function readActions() {
    actions = [];
    const n = call('cv_action_count', 'number', [], []);
    for (let i = 0; i < n; ++i) {
        const [keys, reach, words, menuText, group, command, when, check] =
            call('cv_action', 'string', ['number'], [i]).split('\t');
        actions.push({
            keys, reach, words, menuText, group: Number(group), command, when, check,
            matches: reach === 'shortcut' ? keys.split(', ').map(keyMatcher) : [],
        });
    }
    mapKeys = [];
    const m = call('cv_map_key_count', 'number', [], []);
    for (let i = 0; i < m; ++i)
        mapKeys.push(call('cv_map_key', 'string', ['number'], [i]).split('\t'));
}

/* What each command does here; each does nothing where it has nothing to do, as the
 * window's do. */
const Commands = {
    'step-left': () => step(-4, 0),
    'step-right': () => step(4, 0),
    'step-up': () => step(0, 4),
    'step-down': () => step(0, -4),
    'load-maps': () => $('btnLoad').click(),
    reload: () => reload(),
    'go-to': () => goToSegment(),
    copy: () => copySegment(),
    overview: () => toggleOverview(),
    find: () => showFind(),
    'next-match': () => nextMatch(true),
    'previous-match': () => nextMatch(false),
    'show-changes': () => toggleChangesShown(),
    'next-change': () => nextChange(true),
    'previous-change': () => nextChange(false),
    'change-list': () => showWindow($('frmChanges')),
    'compare-with': () => chooseBase(),
    reach: () => showReach(),
    'next-problem': () => nextProblem(true),
    'previous-problem': () => nextProblem(false),
    keys: () => showKeys(),
    menu: () => openMenu(),
    about: () => showMessage(call('cv_about', 'string', [], [])),
};

/* When a command would do anything: its menu item is enabled then. */
const Whens = {
    always: () => true,
    'level-on-view': () => count > 0,
    'level-to-reload': () => chosen !== null,
    'something-changed': () => count > 0 && call('cv_change_count', 'number', [], []) > 0,
    'something-found': () => count > 0 && call('cv_match_count', 'number', [], []) > 0,
    'reach-problems': () => count > 0 && call('cv_reach_problems', 'number', [], []) > 0,
};

const Checks = {
    'overview-shown': () => $('frmOverview').open,
    'changes-shown': () => count > 0 && Boolean(call('cv_changes_shown', 'number', [], [])),
};

function step(dx, dy) {
    const { x, y } = position();
    moveTo(x + dx, y + dy);
}

function chooseBase() {
    if (count === 0)
        return;
    $('CompareDialog').value = '';
    $('CompareDialog').click();
}

function keyDown(event) {
    if ($('MessageBox').open || $('GoToDialog').open)
        return;
    if (!$('ActionMenu').hidden) {
        menuKey(event);
        return;
    }
    const inWindow = Object.keys(Placements).map($).find((w) => w.open && w.contains(document.activeElement));
    if (event.key === 'Escape' && inWindow) { // as a window of its own closes on the desktop
        event.preventDefault();
        inWindow.close();
        return;
    }
    // Typing a query: only the window's shortcuts reach past the field.
    if (document.activeElement === $('Query') && !event.ctrlKey && !event.altKey
        && !event.metaKey && !/^F\d+$/.test(event.key))
        return;
    const action = actions.find((a) => a.matches.some((matches) => matches(event)));
    if (action) {
        // Ctrl+C stays the browser's copy while text is selected or no level is on view.
        if (action.command === 'copy' && (count === 0 || window.getSelection().toString()))
            return;
        // The browser's own meaning never runs: F5 would reload the page and lose the level.
        event.preventDefault();
        Commands[action.command]();
        return;
    }
    // The keys the controls take themselves.
    const letter = event.key.length === 1 ? event.key.toLowerCase() : '';
    if (letter === 'b' && !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey) {
        if (!event.repeat)
            showBase(true);
        return;
    }
    if (event.key === 'Enter' && document.activeElement
        && document.activeElement.parentNode === $('Table').tBodies[0]) {
        event.preventDefault();
        pickChange(document.activeElement);
        return;
    }
    if (event.key === 'Enter' && document.activeElement
        && document.activeElement.parentNode === $('FoundTable').tBodies[0]) {
        event.preventDefault();
        pickMatch(document.activeElement);
        return;
    }
    if (event.key === 'Enter' && document.activeElement
        && document.activeElement.parentNode === $('ReachTable').tBodies[0]) {
        event.preventDefault();
        pickProblem(document.activeElement);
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
    const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] };
    if (focused === $('btnLoad') && event.key in arrows) {
        event.preventDefault();
        step(...arrows[event.key]);
    }
}

/* An item of the context menu: its text, its keys beside it, enabled and checked (where
 * checked is not undefined) as given; choosing it closes the menu and runs it. */
function menuItem({ text, keys, enabled, checked, run }) {
    const item = document.createElement('button');
    item.type = 'button';
    item.disabled = !enabled;
    const checkable = checked !== undefined;
    item.setAttribute('role', checkable ? 'menuitemcheckbox' : 'menuitem');
    if (checkable)
        item.setAttribute('aria-checked', String(checked));
    for (const [kind, words] of [['check', checked ? '\u2713' : ''], ['text', text], ['keys', keys]]) {
        const part = document.createElement('span');
        part.className = kind;
        part.textContent = words;
        item.append(part);
    }
    item.addEventListener('click', () => {
        closeMenu();
        run();
    });
    return item;
}

/* The context menu: an item for each action that has one, its keys beside it, enabled and
 * checked as things stand; choosing one runs the action as its key does. A window's own
 * items (the map's: own, null for a line between them) come first. */
function openMenu(at, own = []) {
    if (!at) { // from the keyboard: at the focused control, as a right-click there would
        const focused = document.activeElement && ($('frmMain').contains(document.activeElement)
            || (document.activeElement === $('Canvas') && count > 0))
            ? document.activeElement : $('frmMain');
        const box = focused.getBoundingClientRect();
        at = { x: box.left + box.width / 2, y: box.top + box.height / 2 };
        // The map's, about its middle, as + and − zoom.
        if (focused === $('Canvas'))
            own = mapMenuItems(Math.floor(map.width / 2), Math.floor(map.height / 2));
    }
    const menu = $('ActionMenu');
    menu.replaceChildren();
    for (const item of own)
        menu.append(item ? menuItem(item) : document.createElement('hr'));
    if (own.length > 0)
        menu.append(document.createElement('hr'));
    let group = -1;
    for (const action of actions) {
        if (!action.menuText)
            continue;
        if (group !== -1 && action.group !== group)
            menu.append(document.createElement('hr'));
        group = action.group;
        menu.append(menuItem({
            text: action.menuText, keys: action.keys, enabled: Whens[action.when](),
            checked: action.check ? Checks[action.check]() : undefined,
            run: () => Commands[action.command](),
        }));
    }
    menu.hidden = false;
    // Wholly in sight, opening to the left or upwards where there is no room.
    const width = menu.offsetWidth, height = menu.offsetHeight;
    const x = at.x + width <= innerWidth ? at.x : Math.max(0, at.x - width);
    const y = at.y + height <= innerHeight ? at.y : Math.max(0, at.y - height);
    menu.style.left = x + 'px';
    menu.style.top = y + 'px';
    menuFocusReturns = document.activeElement;
    const first = menu.querySelector('button:not(:disabled)');
    if (first)
        first.focus({ preventScroll: true });
}

let menuFocusReturns = null;

function closeMenu() {
    const menu = $('ActionMenu');
    if (menu.hidden)
        return;
    menu.hidden = true;
    if (menuFocusReturns && menuFocusReturns.focus)
        menuFocusReturns.focus({ preventScroll: true });
}

function menuKey(event) {
    const items = [...$('ActionMenu').querySelectorAll('button:not(:disabled)')];
    const at = items.indexOf(document.activeElement);
    if (event.key === 'Escape' || event.key === 'Tab' || event.key === 'ContextMenu'
        || (event.key === 'F10' && event.shiftKey)) {
        event.preventDefault();
        closeMenu();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const next = event.key === 'ArrowDown' ? at + 1 : at - 1 + items.length;
        items[next % items.length].focus({ preventScroll: true });
    } else if (event.key === 'Home' || event.key === 'End') {
        event.preventDefault();
        items.at(event.key === 'Home' ? 0 : -1).focus({ preventScroll: true });
    }
    // Return and Space press the focused item, as a button's own keys.
}

/* A right-click opens the menu anywhere on the main window but on the scroll bars, whose
 * own the browser keeps, and on the map with the map's items first. */
function contextMenu(event) {
    if (!$('ActionMenu').hidden) { // just opened from the keyboard
        event.preventDefault();
        return;
    }
    if (core && event.target === $('Canvas') && count > 0) {
        event.preventDefault();
        openMenu({ x: event.clientX, y: event.clientY },
            mapMenuItems(Math.floor(event.offsetX), Math.floor(event.offsetY)));
        return;
    }
    if (!core || !$('frmMain').contains(event.target) || event.target.type === 'range')
        return;
    event.preventDefault();
    openMenu({ x: event.clientX, y: event.clientY });
}

/* The Keys window: the table's keys and their words, then the map window's own, as the
 * desktop's lists them. */
function showKeys() {
    const fill = (table, rows) => {
        const body = table.tBodies[0];
        if (body.rows.length === 0)
            for (const words of rows) {
                const row = body.insertRow();
                for (const text of words)
                    row.insertCell().textContent = text;
            }
    };
    fill($('KeysTable'), actions.filter((a) => a.keys).map((a) => [a.keys, a.words]));
    fill($('MapKeysTable'), mapKeys);
    showWindow($('frmKeys'));
}

/* The page's own windows (the overview, Changes, Keys) stand fixed in the browser's window,
 * wholly in sight, beside the main window where there is room and over its right side
 * where there is not; dragged by their title they move, and they never scroll the page. */
const Placements = {
    frmOverview: 'top',
    frmChanges: 'bottom',
    frmFind: 'bottom',
    frmReach: 'bottom',
    frmKeys: 'middle',
};

function showWindow(dialog) {
    if (dialog.open)
        return;
    dialog.show();
    dialog.style.zIndex = String(++topmost);
    if (!dialog.dataset.placed) {
        const main = $('frmMain').getBoundingClientRect();
        const width = dialog.offsetWidth, height = dialog.offsetHeight;
        const beside = main.right + 16;
        const left = beside + width + 16 <= innerWidth ? beside : innerWidth - width - 16;
        const where = Placements[dialog.id];
        const top = where === 'top' ? 16
            : where === 'bottom' ? innerHeight - height - 16 : (innerHeight - height) / 2;
        moveWindow(dialog, left, top);
        dialog.dataset.placed = 'true';
    } else {
        moveWindow(dialog, dialog.offsetLeft, dialog.offsetTop); // the browser may have shrunk
    }
}

/* At (left, top), kept wholly in sight where it fits, its title in reach where not. */
function moveWindow(dialog, left, top) {
    const right = Math.max(0, innerWidth - dialog.offsetWidth);
    const bottom = Math.max(0, innerHeight - dialog.offsetHeight);
    dialog.style.left = Math.round(Math.min(Math.max(left, 0), right)) + 'px';
    dialog.style.top = Math.round(Math.min(Math.max(top, 0), bottom)) + 'px';
}

let topmost = 1;

/* Dragged by its title; brought over the others by a click anywhere in it; kept in sight as
 * it grows (Find, once it lists matches). */
function movableByTitle(dialog) {
    new ResizeObserver(() => {
        if (dialog.open)
            moveWindow(dialog, dialog.offsetLeft, dialog.offsetTop);
    }).observe(dialog);
    dialog.addEventListener('pointerdown', () => {
        dialog.style.zIndex = String(++topmost);
    });
    const title = dialog.querySelector('.title');
    title.addEventListener('pointerdown', (down) => {
        if (down.button !== 0)
            return;
        down.preventDefault();
        title.setPointerCapture(down.pointerId);
        const from = { x: down.clientX - dialog.offsetLeft, y: down.clientY - dialog.offsetTop };
        const move = (e) => moveWindow(dialog, e.clientX - from.x, e.clientY - from.y);
        title.addEventListener('pointermove', move);
        title.addEventListener('pointerup', () => title.removeEventListener('pointermove', move), { once: true });
    });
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

function copySegment() {
    const text = call('cv_segment_text', 'string', [], []);
    if (navigator.clipboard)
        navigator.clipboard.writeText(text).catch(() => setStatus('The browser did not allow copying.'));
}

/* F5: the chosen files read again, the base kept, as the window's reload does. */
async function reload() {
    if (!chosen) {
        setStatus('F5 reads the level\'s files again once a level is loaded.');
        return;
    }
    // A File the user changed since choosing it can no longer be read in these browsers.
    const reloaded = await readLevel('/reload', chosen.files, 'cv_reload', (e) => setStatus(
        e && e.name === 'NotReadableError'
            ? 'F5 cannot read the files again: this browser lets a page read a file only as it '
                + 'was when it was chosen; choose it again with Load maps.'
            : 'Not enough memory to read the files again.'));
    if (!reloaded) {
        reachChanged(); // worked out again: a reload stops it before it writes anything
        return;
    }
    setStatus('');
    const restarted = call('cv_restarted', 'string', [], []);
    if (restarted) // said in the box, so that no change list empties without a word
        showMessage(restarted);
    const { x, y } = position();
    const now = call('cv_count', 'number', [], []);
    // Of another size, or back after a failed load: shown from (0, 0) as a load shows it.
    if (now !== count) {
        count = now;
        setBars();
        changesChanged();
        showSegment(0, 0);
        return;
    }
    changesChanged();
    showSegment(x, y);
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
        reachChanged();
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
    document.addEventListener('keyup', (e) => {
        if (e.key.toLowerCase() === 'b')
            showBase(false);
    });
    // A release that goes elsewhere (another window took the focus) is never seen here.
    window.addEventListener('blur', () => showBase(false));
    $('CompareDialog').addEventListener('change', () => compareWith([...$('CompareDialog').files]));
    $('Table').addEventListener('click', (e) => pickChange(e.target.closest('tr')));
    $('ChangesClose').addEventListener('click', () => $('frmChanges').close());
    $('FoundTable').addEventListener('click', (e) => pickMatch(e.target.closest('tr')));
    $('FindClose').addEventListener('click', () => $('frmFind').close());
    $('Query').addEventListener('keydown', (e) => {
        if (e.key === 'Enter') {
            e.preventDefault();
            e.stopPropagation();
            enterQuery();
        }
    });
    $('KeysClose').addEventListener('click', () => $('frmKeys').close());
    $('ReachTable').addEventListener('click', (e) => pickProblem(e.target.closest('tr')));
    $('ReachClose').addEventListener('click', () => $('frmReach').close());
    for (const id of ['ReachOpenSet', 'ReachDiagonal'])
        $(id).addEventListener('change', () => {
            showReachRules();
            reachChanged();
            listMatches(); // a find that names the reach follows its rules
        });
    for (const id of Object.keys(Placements))
        movableByTitle($(id));
    document.addEventListener('contextmenu', contextMenu);
    document.addEventListener('pointerdown', (e) => {
        if (!$('ActionMenu').contains(e.target))
            closeMenu();
    });
    window.addEventListener('blur', closeMenu);
    window.addEventListener('resize', () => {
        for (const id of Object.keys(Placements))
            if ($(id).open)
                moveWindow($(id), $(id).offsetLeft, $(id).offsetTop);
    });
    $('GoToDialog').addEventListener('close', goToClosed);
    const canvas = $('Canvas');
    canvas.addEventListener('pointerdown', mapPointerDown);
    canvas.addEventListener('pointermove', mapPointerMove);
    canvas.addEventListener('pointerup', mapPointerUp);
    canvas.addEventListener('mousedown', mapMouseDown);
    canvas.addEventListener('pointerleave', mapPointerLeave);
    canvas.addEventListener('dblclick', mapDoubleClick);
    canvas.addEventListener('wheel', mapWheel, { passive: false });
    canvas.addEventListener('keydown', mapKey);
    new ResizeObserver(mapSized).observe($('MapArea'));
}

start();
