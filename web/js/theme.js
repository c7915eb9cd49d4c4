// The theme switch of the public pages: as the system has it, light or dark,
// remembered in this browser (localStorage "theme"). The layout's head sets the
// remembered theme before the first paint; this script only shows the switch
// (hidden without JavaScript, where the system's theme applies) and turns it.
(function () {
  "use strict";
  var order = ["", "light", "dark"];
  var names = { "": "как в системе", light: "светлая", dark: "тёмная" };
  var root = document.documentElement;
  var button = document.getElementById("theme-switch");
  if (!button) return;

  function current() {
    var t = root.dataset.theme || "";
    return order.indexOf(t) < 0 ? "" : t;
  }

  function show() {
    button.textContent = "Тема: " + names[current()];
  }

  function remember(theme) {
    try {
      if (theme) localStorage.setItem("theme", theme);
      else localStorage.removeItem("theme");
    } catch (e) {
      // Storage refused (private mode, quota): the choice lasts for this page only.
    }
  }

  button.addEventListener("click", function () {
    var next = order[(order.indexOf(current()) + 1) % order.length];
    if (next) root.dataset.theme = next;
    else delete root.dataset.theme;
    remember(next);
    show();
  });
  show();
  button.hidden = false;
})();
