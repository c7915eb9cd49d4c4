/*
 * Builds the monitor's HTML page by joining five fixed pieces of text with the escaped title and
 * two numbers between them. The pieces are cut in the middle of elements and statements, so they
 * make a valid document only in the order BuildPage() appends them. In the browser the script asks
 * the page's own path for JSON, adds the values to one list per series and redraws the charts. The
 * field names it reads must match the keys that SampleJson() writes.
 */
#include "platform/monitor/page.h"

#include <string>

#include "platform/templates/escape_html.h"

namespace platform::monitor {
namespace {

// Ends inside the open title element. The charset stands before it so that a Cyrillic title is
// decoded correctly; without the viewport line phones would lay the page out at a desktop width
// and the 480px rule in kStyle would not apply.
constexpr std::string_view kHead = R"HTML(<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>)HTML";

// Closes the title and ends inside the open h1. The script's colors() reads --muted, --grid,
// --line, --line2 and --fill by name, so renaming one here takes its colour from the charts. The
// canvas has its size set in CSS because draw() changes its pixel size to suit the screen: 300 by
// 140 CSS pixels at a ratio of 2 become 600 by 280, and without the CSS size the layout would grow
// with them.
constexpr std::string_view kStyle = R"HTML(</title>
<style>
:root {
  --bg: #f4f6f9; --card: #ffffff; --fg: #1b2230; --muted: #5f6b7c; --grid: #e3e7ed;
  --line: #2563eb; --fill: rgba(37, 99, 235, 0.12); --line2: #d9480f; --bad: #c92a2a;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #10141b; --card: #19202b; --fg: #e4e8ee; --muted: #97a3b4; --grid: #2a3341;
    --line: #6ea8ff; --fill: rgba(110, 168, 255, 0.15); --line2: #ff9155; --bad: #ff6b6b;
  }
}
* { box-sizing: border-box; }
body {
  margin: 0; background: var(--bg); color: var(--fg);
  font: 15px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
}
header { display: flex; flex-wrap: wrap; align-items: baseline; gap: 4px 16px; padding: 16px 20px 0; }
h1 { margin: 0; font-size: 1.4rem; font-weight: 600; }
#status { color: var(--muted); font-size: 0.9rem; }
#status.bad { color: var(--bad); }
main {
  display: grid; gap: 14px; padding: 14px 20px 24px;
  grid-template-columns: repeat(auto-fill, minmax(min(100%, 320px), 1fr));
}
section {
  min-width: 0; background: var(--card); border-radius: 10px; padding: 12px 14px 10px;
  box-shadow: 0 1px 3px rgba(0, 0, 0, 0.08);
}
h2 { margin: 0; font-size: 0.92rem; font-weight: 500; color: var(--muted); }
.value { margin: 2px 0 6px; font-size: 1.35rem; font-weight: 600; font-variant-numeric: tabular-nums; }
.legend { font-size: 0.8rem; color: var(--muted); }
.legend i { display: inline-block; width: 10px; height: 3px; margin: 0 4px 3px 10px; vertical-align: middle; }
canvas { display: block; width: 100%; height: 140px; }
@media (max-width: 480px) { header, main { padding-left: 10px; padding-right: 10px; } }
</style>
</head>
<body>
<header><h1>)HTML";

// The script follows the elements with the ids status and charts because it looks them up as soon
// as it runs; charts starts empty and is filled from DEFS. The piece stops just before the value
// of POLL_MS, which is a pause and not a fixed rate: schedule() runs once a request has settled,
// so polls do not overlap, and with a 2800 ms pause an answer that takes 200 ms puts polls about
// 3000 ms apart.
constexpr std::string_view kBody = R"HTML(</h1><span id="status">Загрузка…</span></header>
<noscript><p style="padding: 0 20px">Для графиков нужен JavaScript.</p></noscript>
<main id="charts"></main>
<script>
(function () {
  'use strict';
  var POLL_MS = )HTML";

// Stops before the value of POINTS, the most values a series keeps: update() drops the oldest
// beyond it. x() puts the newest value at the right edge and spaces the rest over POINTS - 1 gaps,
// so a short history grows from the right.
constexpr std::string_view kScriptMiddle = R"HTML(;
  var POINTS = )HTML";

// An axis top comes from a chart's top() if it has one; otherwise, or when that gives 0, from the
// larger of the floor and the highest value kept, plus a tenth, rounded up: 37 % gives 40.7 and so
// 50. With base 1024, 300 МБ gives 330 and so 500 МБ. A field absent from the sample is drawn as
// 0. A failed request leaves the charts as they were and shows the error in the status line. The
// last then() takes schedule for both outcomes, so polling goes on even if update() throws.
constexpr std::string_view kScript = R"HTML(;

  function num(v, digits) {
    return Number(v).toLocaleString('ru-RU', {minimumFractionDigits: digits, maximumFractionDigits: digits});
  }
  function percent(v) { return num(v, 1) + ' %'; }
  function wholePercent(v) { return num(v, 0) + ' %'; }
  var UNITS = ['Б', 'КБ', 'МБ', 'ГБ', 'ТБ'];
  function bytes(v) {
    var i = 0;
    while (v >= 1024 && i < UNITS.length - 1) { v /= 1024; i++; }
    return num(v, i === 0 ? 0 : 1) + ' ' + UNITS[i];
  }
  function count(v) { return num(v, 0); }
  function millis(v) { return num(v, 1) + ' мс'; }
  // A round upper bound for an axis: 1, 2 or 5 times a power of ten (of 1024 for bytes).
  function roundUp(v, base) {
    if (!(v > 0)) return 1;
    var unit = 1;
    if (base === 1024) { while (v / unit >= 1024) unit *= 1024; v /= unit; }
    var p = Math.pow(10, Math.floor(Math.log10(v))), m = v / p;
    m = m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10;
    return m * p * unit;
  }

  // Each chart: its title, the series it draws from a sample (and the answer time), how
  // values and the axis top read, and the least top of its axis (or a fixed top taken from
  // the sample).
  var DEFS = [
    {title: 'Процессор (процесс)', series: [function (s) { return s.process_cpu_percent; }],
     fmt: percent, axis: wholePercent, floor: 10},
    {title: 'Процессор (система)', series: [function (s) { return s.system_cpu_percent; }],
     fmt: percent, axis: wholePercent, top: function () { return 100; }},
    {title: 'Память процесса', series: [function (s) { return s.process_rss_bytes; }],
     fmt: bytes, base: 1024, floor: 1048576},
    {title: 'Память системы', series: [function (s) { return s.system_used_bytes; }],
     fmt: bytes, top: function (s) { return s.system_total_bytes; },
     text: function (s) { return bytes(s.system_used_bytes) + ' из ' + bytes(s.system_total_bytes); }},
    {title: 'Нагрузка', series: [function (s) { return s.load1; }],
     fmt: function (v) { return num(v, 2); }, axis: count, floor: 1},
    {title: 'Соединения TCP',
     series: [function (s) { return s.process_tcp; }, function (s) { return s.system_tcp; }],
     names: ['процесс', 'система'], fmt: count, floor: 5,
     text: function (s) { return 'процесс ' + count(s.process_tcp) + ' · система ' + count(s.system_tcp); }},
    {title: 'Время ответа', series: [function (s, ms) { return ms; }], fmt: millis,
     axis: function (v) { return num(v, 0) + ' мс'; }, floor: 10}
  ];

  var root = document.getElementById('charts');
  var status = document.getElementById('status');
  var charts = DEFS.map(function (def) {
    var sec = document.createElement('section');
    var h = document.createElement('h2');
    h.textContent = def.title;
    var value = document.createElement('div');
    value.className = 'value';
    value.textContent = '—';
    var canvas = document.createElement('canvas');
    sec.appendChild(h);
    sec.appendChild(value);
    if (def.names) {
      var legend = document.createElement('div');
      legend.className = 'legend';
      def.names.forEach(function (name, i) {
        var mark = document.createElement('i');
        mark.style.background = i === 0 ? 'var(--line)' : 'var(--line2)';
        legend.appendChild(mark);
        legend.appendChild(document.createTextNode(name));
      });
      sec.appendChild(legend);
    }
    sec.appendChild(canvas);
    root.appendChild(sec);
    return {def: def, value: value, canvas: canvas, data: def.series.map(function () { return []; }), top: 0};
  });

  function colors() {
    var cs = getComputedStyle(document.documentElement);
    function v(name) { return cs.getPropertyValue(name).trim(); }
    return {fg: v('--muted'), grid: v('--grid'), lines: [v('--line'), v('--line2')], fill: v('--fill')};
  }

  function draw(chart, c) {
    var canvas = chart.canvas, dpr = window.devicePixelRatio || 1;
    var w = canvas.clientWidth, h = canvas.clientHeight;
    if (!w || !h) return;
    var pw = Math.round(w * dpr), ph = Math.round(h * dpr);
    if (canvas.width !== pw || canvas.height !== ph) { canvas.width = pw; canvas.height = ph; }
    var g = canvas.getContext('2d');
    g.setTransform(dpr, 0, 0, dpr, 0, 0);
    g.clearRect(0, 0, w, h);

    var def = chart.def, top = chart.top;
    if (!top) {
      var max = def.floor || 1;
      chart.data.forEach(function (d) { d.forEach(function (x) { if (x > max) max = x; }); });
      top = roundUp(max * 1.1, def.base);
    }
    var left = 2, right = w - 2, y0 = 16, y1 = h - 4;
    g.font = '11px system-ui, sans-serif';
    g.textBaseline = 'top';
    g.lineWidth = 1;
    g.strokeStyle = c.grid;
    g.beginPath();
    for (var k = 0; k <= 4; k++) {
      var gy = Math.round(y0 + (y1 - y0) * k / 4) + 0.5;
      g.moveTo(left, gy);
      g.lineTo(right, gy);
    }
    g.stroke();
    g.fillStyle = c.fg;
    g.fillText((def.axis || def.fmt)(top), left + 2, 1);

    function x(i, n) { return right - (right - left) * (n - 1 - i) / (POINTS - 1); }
    function y(v) { return y1 - (y1 - y0) * Math.max(0, Math.min(v, top)) / top; }
    chart.data.forEach(function (d, si) {
      if (!d.length) return;
      var n = d.length;
      g.beginPath();
      for (var i = 0; i < n; i++) {
        if (i === 0) g.moveTo(x(i, n), y(d[i])); else g.lineTo(x(i, n), y(d[i]));
      }
      g.strokeStyle = c.lines[si % c.lines.length];
      g.lineWidth = 2;
      g.lineJoin = 'round';
      g.stroke();
      if (si === 0 && chart.data.length === 1 && n > 1) {
        g.lineTo(x(n - 1, n), y1);
        g.lineTo(x(0, n), y1);
        g.closePath();
        g.fillStyle = c.fill;
        g.fill();
      }
    });
  }

  function drawAll() {
    var c = colors();
    charts.forEach(function (chart) { draw(chart, c); });
  }

  function update(sample, ms) {
    charts.forEach(function (chart) {
      var def = chart.def;
      def.series.forEach(function (get, i) {
        var d = chart.data[i];
        d.push(Number(get(sample, ms)) || 0);
        if (d.length > POINTS) d.shift();
      });
      chart.top = def.top ? def.top(sample) : 0;
      chart.value.textContent = def.text ? def.text(sample) : def.fmt(def.series[0](sample, ms));
    });
    drawAll();
  }

  function time() { return new Date().toLocaleTimeString('ru-RU'); }
  var timer = 0;
  function schedule() {
    clearTimeout(timer);
    timer = setTimeout(poll, POLL_MS);
  }
  function poll() {
    var started = performance.now();
    fetch(location.pathname, {headers: {Accept: 'application/json'}, credentials: 'same-origin', cache: 'no-store'})
      .then(function (r) {
        if (!r.ok) throw new Error('статус ' + r.status);
        return r.json();
      })
      .then(function (sample) {
        update(sample, performance.now() - started);
        status.className = '';
        status.textContent = 'Обновлено в ' + time();
      }, function (err) {
        status.className = 'bad';
        status.textContent = 'Нет данных (' + time() + '): ' + err.message;
      })
      .then(schedule, schedule);
  }

  var pending = false;
  function redraw() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () { pending = false; drawAll(); });
  }
  window.addEventListener('resize', redraw);
  if (window.matchMedia) {
    var mq = window.matchMedia('(prefers-color-scheme: dark)');
    if (mq.addEventListener) mq.addEventListener('change', redraw);
  }
  poll();
})();
</script>
</body>
</html>
)HTML";

}  // namespace

std::string BuildPage(std::string_view title) {
  std::string t;
  // Escaped once for both uses, which are element text; the title does not enter the script.
  templates::EscapeHtml(t, title);
  std::string page;
  // Room for the pieces, the title twice and the digits of the two numbers, so the appends need
  // not reallocate; 2800 and 50 take six of the 16 spare bytes.
  page.reserve(kHead.size() + kStyle.size() + kBody.size() + kScriptMiddle.size() + kScript.size() +
               2 * t.size() + 16);
  // Each title lands between the opening tag that ends one piece and the closing tag that begins
  // the next.
  page.append(kHead).append(t).append(kStyle).append(t).append(kBody);
  // The numbers go in bare, as JavaScript literals, and the next piece supplies the semicolon:
  // this gives POLL_MS = 2800; and the line below POINTS = 50; in the same way.
  page.append(std::to_string(kPollIntervalMs)).append(kScriptMiddle);
  page.append(std::to_string(kChartPoints)).append(kScript);
  return page;
}

}  // namespace platform::monitor
