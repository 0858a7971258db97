'use strict';
/* The page's map: the overview's own window, drawn by the same code as the desktop's map
 * window. It uses the page's script (corvane.js, loaded after it) only when called. */
/* The overview's own window is the map: opened, the whole level as the overview always
 * showed it; the wheel (with Ctrl or not), a double-click, +, − (with Ctrl or not) and 0
 * zoom, the arrows, a drag, Shift+wheel and a sideways wheel move it, a click shows the
 * segment under the mouse, I, W, G and F switch the info map, the waypoints, the grid and
 * the find's marks, a right-click opens a menu of all that and of the program's actions. A
 * status line under the view says the scale, the cell under the mouse and the layers on.
 * The pictures and the texts are the desktop's, made by the same code. */
const map = {
    exponent: 0, left: 0, top: 0, // the scale, and the picture's pixel at the view's top left
    width: 0, height: 0, // the view the position was made for
    layers: 0, // 1 the info map, 2 the waypoints, 4 the grid, 8 the find's marks hidden
    count: 0, // the size of the level the view was made for
    wheel: 0, // a touchpad's small turns, added up
    sideways: 0, // and those of a sideways wheel
    press: null, // a press not yet known to be a click or a drag
    pointer: null, // the view's pixel under the mouse, while it is over the view
    picking: false, // a segment picked here is under the mouse: showing it moves nothing
};
const MapLargest = 4;
const InfoLayer = 1, WaypointsLayer = 2, GridLayer = 4, FoundHidden = 8, ReachLayer = 16;
// For the status line alone: F8 waits for the reach, and the rules it is worked out by.
const ReachAwaited = 32, ReachOpenSet = 64, ReachDiagonal = 128;
const MapHint = 'Wheel, + and \u2212: zoom \u00b7 a drag or the arrows: move \u00b7 0: the whole '
    + 'level \u00b7 a click: show that segment \u00b7 I, W, G: the info map, the waypoints, the grid '
    + '\u00b7 F: the find\'s marks \u00b7 a right-click: the menu';

function mapSide(exponent) {
    return 64 * count * 2 ** exponent;
}

/* At scale 2^exponent, centred on the corner of cell (x, y), as the desktop's rule has it. */
function mapShowAt(exponent, x, y) {
    const smallest = call('cv_map_smallest', 'number', [], []);
    map.exponent = Math.min(Math.max(exponent, smallest), MapLargest);
    const s = 2 ** map.exponent;
    map.left = Math.floor(x * s) - Math.floor(map.width / 2);
    map.top = Math.floor((64 * count - y) * s) - Math.floor(map.height / 2);
    drawMap();
}

function mapZoom(px, py, steps) {
    const smallest = call('cv_map_smallest', 'number', [], []);
    for (; steps > 0 && map.exponent < MapLargest; --steps) {
        ++map.exponent;
        map.left = 2 * (map.left + px) - px;
        map.top = 2 * (map.top + py) - py;
    }
    for (; steps < 0 && map.exponent > smallest; ++steps) {
        --map.exponent;
        map.left = Math.floor((map.left + px) / 2) - px;
        map.top = Math.floor((map.top + py) / 2) - py;
    }
    mapPan(0, 0);
}

/* Some of the level stays in view, however far the view is moved. */
function mapPan(dx, dy) {
    const side = mapSide(map.exponent);
    map.left = Math.min(Math.max(map.left + dx, 1 - map.width), side - 1);
    map.top = Math.min(Math.max(map.top + dy, 1 - map.height), side - 1);
    drawMap();
}

function mapWhole() {
    mapShowAt(call('cv_map_fitting', 'number', ['number', 'number'], [map.width, map.height]),
        32 * count, 32 * count);
}

function drawMap() {
    const canvas = $('Canvas');
    if (count === 0 || !$('frmOverview').open || map.width === 0)
        return;
    const at = call('cv_map', 'number', ['number', 'number', 'number', 'number', 'number', 'number'],
        [map.exponent, map.left, map.top, map.width, map.height, map.layers]) >>> 0;
    if (!at)
        return;
    canvas.width = map.width;
    canvas.height = map.height;
    canvas.getContext('2d').putImageData(new ImageData(
        new Uint8ClampedArray(core.HEAPU8.buffer, at, map.width * map.height * 4).slice(),
        map.width, map.height), 0, 0);
    Object.assign(canvas.dataset, { exponent: map.exponent, left: map.left, top: map.top });
    showMapStatus();
}

/* The status line, as the desktop's says it; it follows every change of the view, its
 * layers, the find, the changes and the mouse. */
function showMapStatus() {
    if (count === 0 || !$('frmOverview').open || map.width === 0)
        return;
    const over = map.pointer !== null;
    const text = call('cv_map_status', 'string',
        ['number', 'number', 'number', 'number', 'number', 'number', 'number', 'number', 'number'],
        [map.exponent, map.left, map.top, map.width, map.height, map.layers | reachStatusBits(),
            over ? 1 : 0, over ? map.pointer.x : 0, over ? map.pointer.y : 0]);
    if ($('MapStatus').textContent !== text)
        $('MapStatus').textContent = text;
}

/* The view and its status line while there is a level, the words saying there is none
 * while not. */
function showMapArea() {
    $('Nothing').hidden = count !== 0;
    $('MapArea').hidden = count === 0;
    $('MapStatus').hidden = count === 0;
}

/* A level of another size than the view was made for is shown as the overview showed it:
 * the whole level, one pixel per pixel, as far as the browser's window has room. Made only
 * while the window is open, when its area has a size. */
function mapForLevel() {
    showMapArea();
    if (count === 0 || !$('frmOverview').open)
        return;
    if (map.count !== count) {
        map.count = count;
        const exponent = call('cv_map_overview', 'number', [], []);
        const side = mapSide(exponent);
        const area = $('MapArea');
        area.style.width = Math.min(side, innerWidth - 48) + 'px';
        area.style.height = Math.min(side, innerHeight - 80) + 'px';
        map.width = area.clientWidth;
        map.height = area.clientHeight;
        mapShowAt(exponent, 32 * count, 32 * count);
        moveWindow($('frmOverview'), $('frmOverview').offsetLeft, $('frmOverview').offsetTop);
        return;
    }
    drawMap();
}

/* The view follows the size of its area, its middle staying where it is. */
function mapSized() {
    const area = $('MapArea');
    const width = area.clientWidth, height = area.clientHeight;
    if (map.count === 0 || width === 0 || height === 0 || (width === map.width && height === map.height))
        return;
    map.left += Math.floor(map.width / 2) - Math.floor(width / 2);
    map.top += Math.floor(map.height / 2) - Math.floor(height / 2);
    map.width = width;
    map.height = height;
    drawMap();
}

/* The segment on view stays in sight: where its middle has left the view, it comes to the
 * middle. One picked on the map is under the mouse already, and the map stays as the user
 * holds it. */
/* Cell (column, row from the bottom) in sight: where its pixel lies outside the view, the
 * view centres on it at the same scale. */
function mapReveal(column, row) {
    if (count === 0 || !$('frmOverview').open)
        return;
    const e = map.exponent;
    const px = (e >= 0 ? column * 2 ** e : Math.floor(column / 2 ** -e)) - map.left;
    const fromTop = 64 * count - 1 - row;
    const py = (e >= 0 ? fromTop * 2 ** e : Math.floor(fromTop / 2 ** -e)) - map.top;
    if (px < 0 || py < 0 || px >= map.width || py >= map.height)
        mapShowAt(e, column, row);
}

function mapFollow(x, y) {
    if (count === 0 || !$('frmOverview').open)
        return;
    if (map.picking) {
        drawMap();
        return;
    }
    const k = 64 * 2 ** map.exponent;
    const middleX = (x + 0.5) * k - map.left, middleY = (count - 1 - y + 0.5) * k - map.top;
    if (middleX < 0 || middleY < 0 || middleX >= map.width || middleY >= map.height)
        mapPan(Math.floor(middleX - map.width / 2), Math.floor(middleY - map.height / 2));
    else
        drawMap();
}

function toggleOverview() {
    const frame = $('frmOverview');
    if (frame.open) {
        frame.close();
        map.pointer = null; // the mouse is over the view no longer
        return;
    }
    // The area takes its size before the window is placed, so that it is placed whole.
    const first = count !== 0 && map.count !== count;
    if (first) {
        const side = mapSide(call('cv_map_overview', 'number', [], []));
        $('MapArea').style.width = Math.min(side, innerWidth - 48) + 'px';
        $('MapArea').style.height = Math.min(side, innerHeight - 80) + 'px';
    }
    showMapArea();
    showWindow(frame);
    mapForLevel();
    if (count > 0) {
        const { x, y } = position();
        mapFollow(x, y);
    }
}

/* The level cell under the view's pixel (vx, vy): column, and row from the bottom. */
function mapCell(vx, vy) {
    const e = map.exponent;
    const px = map.left + vx, py = map.top + vy;
    const column = e >= 0 ? Math.floor(px / 2 ** e) : px * 2 ** -e;
    const fromTop = e >= 0 ? Math.floor(py / 2 ** e) : py * 2 ** -e;
    return { column, row: 64 * count - 1 - fromTop };
}

function mapLayer(bit) {
    map.layers ^= bit;
    if (bit === ReachLayer)
        reachChanged(); // worked out with its cells, where it is not yet
    drawMap();
}

/* The zoom keys take Ctrl as the usual zoom keys of other programs do (and the browser's own
 * zoom never runs); the rest do not. */
const MapZoomKeys = ['+', '=', '-', '0'];

function mapKey(event) {
    const ctrl = event.ctrlKey && !MapZoomKeys.includes(event.key);
    if (count === 0 || ctrl || event.altKey || event.metaKey)
        return;
    const middle = [Math.floor(map.width / 2), Math.floor(map.height / 2)];
    const keys = {
        '+': () => mapZoom(...middle, 1), '=': () => mapZoom(...middle, 1),
        '-': () => mapZoom(...middle, -1), '0': mapWhole,
        ArrowLeft: () => mapPan(-Math.trunc(map.width / 4), 0),
        ArrowRight: () => mapPan(Math.trunc(map.width / 4), 0),
        ArrowUp: () => mapPan(0, -Math.trunc(map.height / 4)),
        ArrowDown: () => mapPan(0, Math.trunc(map.height / 4)),
        i: () => mapLayer(InfoLayer),
        w: () => mapLayer(WaypointsLayer),
        g: () => mapLayer(GridLayer),
        f: () => mapLayer(FoundHidden),
        r: () => mapLayer(ReachLayer),
    };
    const run = keys[event.key.length === 1 ? event.key.toLowerCase() : event.key];
    if (!run)
        return;
    event.preventDefault();
    event.stopPropagation(); // the main window's keys are not the map's
    run();
}

/* Ctrl+wheel too: preventing it keeps the browser from zooming the page. */
function mapWheel(event) {
    event.preventDefault();
    if (count === 0)
        return;
    // A wheel's notch is 100 pixels here, or 3 lines.
    const notch = (delta) => (event.deltaMode === 1 ? delta * 100 / 3 : delta);
    let dx = notch(event.deltaX), dy = notch(event.deltaY);
    // Shift turns the wheel sideways, where the browser has not done so already.
    if (event.shiftKey && dx === 0)
        [dx, dy] = [dy, 0];
    // Sideways, a notch moves the view by an eighth of its width, to the right for a turn
    // down or right; a touchpad's small ones by their share of that, the remainder kept.
    map.sideways += dx * Math.max(Math.floor(map.width / 8), 1);
    const pixels = Math.trunc(map.sideways / 100);
    map.sideways -= pixels * 100;
    map.wheel -= dy;
    const steps = Math.trunc(map.wheel / 100);
    map.wheel -= steps * 100;
    if (pixels !== 0)
        mapPan(pixels, 0);
    if (steps !== 0)
        mapZoom(Math.floor(event.offsetX), Math.floor(event.offsetY), steps);
}

function mapPointerDown(event) {
    if (event.button !== 0 || count === 0)
        return;
    $('Canvas').setPointerCapture(event.pointerId);
    map.press = { x: event.offsetX, y: event.offsetY, lastX: event.offsetX, lastY: event.offsetY,
        dragging: false, clicks: 1 };
}

/* The press's place in a run of clicks, which only the mouse's own event counts. */
function mapMouseDown(event) {
    if (map.press && event.button === 0)
        map.press.clicks = event.detail;
}

function mapPointerMove(event) {
    map.pointer = { x: Math.floor(event.offsetX), y: Math.floor(event.offsetY) };
    showMapStatus();
    const press = map.press;
    if (!press) {
        if (count > 0)
            $('Canvas').title = call('cv_map_tip', 'string',
                ['number', 'number', 'number', 'number', 'number', 'number'],
                [map.exponent, map.left, map.top, Math.floor(event.offsetX), Math.floor(event.offsetY),
                    map.layers])
                + '\n\n' + MapHint;
        return;
    }
    if (!press.dragging && Math.abs(event.offsetX - press.x) + Math.abs(event.offsetY - press.y) < 4)
        return;
    press.dragging = true;
    mapPan(Math.round(press.lastX - event.offsetX), Math.round(press.lastY - event.offsetY));
    press.lastX = event.offsetX;
    press.lastY = event.offsetY;
}

function mapPointerUp(event) {
    const press = map.press;
    map.press = null;
    // A double-click's second click zooms in (mapDoubleClick), and shows nothing.
    if (!press || press.dragging || press.clicks > 1 || event.button !== 0 || count === 0)
        return;
    const { column, row } = mapCell(Math.floor(press.x), Math.floor(press.y));
    if (column < 0 || row < 0 || column >= 64 * count || row >= 64 * count)
        return; // outside the level
    map.picking = true;
    try {
        moveTo(Math.floor(column / 64), Math.floor(row / 64));
    } finally {
        map.picking = false;
    }
}

/* The click before it has shown the segment; the second one zooms in about the point. */
function mapDoubleClick(event) {
    if (event.button !== 0 || count === 0)
        return;
    map.press = null;
    mapZoom(Math.floor(event.offsetX), Math.floor(event.offsetY), 1);
}

function mapPointerLeave() {
    map.pointer = null;
    showMapStatus();
}

/* The map's own items of its right-click menu: the zoom about the point at (vx, vy) of the
 * view, the whole level, the layers; the program's actions follow them. */
function mapMenuItems(vx, vy) {
    const level = count > 0;
    const smallest = level ? call('cv_map_smallest', 'number', [], []) : 0;
    const found = level && call('cv_match_count', 'number', [], []) > 0;
    const layer = (text, keys, enabled, bit) => ({
        text, keys, enabled, checked: (map.layers & bit) !== 0, run: () => mapLayer(bit),
    });
    return [
        { text: 'Zoom in', keys: '+', enabled: level && map.exponent < MapLargest,
            run: () => mapZoom(vx, vy, 1) },
        { text: 'Zoom out', keys: '\u2212', enabled: level && map.exponent > smallest,
            run: () => mapZoom(vx, vy, -1) },
        { text: 'Whole level', keys: '0', enabled: level, run: mapWhole },
        null,
        layer('Info map', 'I', level, InfoLayer),
        layer('Waypoints', 'W', level, WaypointsLayer),
        layer('Grid', 'G', level, GridLayer),
        { text: 'Find marks', keys: 'F', enabled: found,
            checked: found && !(map.layers & FoundHidden), run: () => mapLayer(FoundHidden) },
        layer('Reach', 'R', level, ReachLayer),
    ];
}
