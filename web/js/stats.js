// Visit counter stub: keeps page views in memory only and sends nothing anywhere.
(function () {
  var views = (window.siteStats = window.siteStats || []);
  views.push({ path: location.pathname, at: Date.now() });
})();
