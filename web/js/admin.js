// The administration area's small helpers. Every page works without them:
// they only add the image upload beside the image field and move the focus to
// the first field the server found wrong.
(function () {
  "use strict";

  var MAX_BYTES = 4 * 1024 * 1024;

  function focusFirstInvalid() {
    var field = document.querySelector('[aria-invalid="true"]');
    if (field) field.focus();
  }

  // The thumbnail follows the field: an absolute path or a web address.
  function showThumb(thumb, address) {
    if (!/^(\/[^\/]|https?:\/\/)/.test(address)) {
      thumb.hidden = true;
      thumb.removeAttribute("src");
      return;
    }
    thumb.onerror = function () { thumb.hidden = true; };
    thumb.onload = function () { thumb.hidden = false; };
    thumb.src = address;
  }

  function say(status, text, isError) {
    status.textContent = text;
    status.classList.toggle("is-error", !!isError);
  }

  // The refusal's own message when the server sent one, else one by its status.
  function refusal(response) {
    return response.json().then(
      function (body) { return body && body.error ? body.error : Promise.reject(); }
    ).catch(function () {
      if (response.status === 413) return "Файл больше 4 МБ";
      if (response.status === 401) return "Войдите в администрирование заново";
      return "Не удалось загрузить картинку (код " + response.status + ")";
    });
  }

  function upload(box) {
    var field = box.closest(".field").querySelector('input[type="text"]');
    var input = box.querySelector('input[type="file"]');
    var status = box.querySelector(".upload__status");
    var thumb = box.querySelector(".upload__thumb");
    box.hidden = false;
    showThumb(thumb, field.value);
    field.addEventListener("change", function () { showThumb(thumb, field.value.trim()); });

    input.addEventListener("change", function () {
      var file = input.files && input.files[0];
      if (!file) return;
      if (file.size > MAX_BYTES) {
        say(status, "Файл больше 4 МБ", true);
        input.value = "";
        return;
      }
      var body = new FormData();
      body.append("file", file);
      say(status, "Загрузка…");
      input.disabled = true;
      fetch(box.getAttribute("data-upload"), {
        method: "POST",
        body: body,
        credentials: "same-origin",
      }).then(function (response) {
        if (response.status !== 201) return refusal(response).then(function (text) {
          say(status, text, true);
        });
        return response.json().then(function (answer) {
          field.value = answer.url;
          field.dispatchEvent(new Event("input", { bubbles: true }));
          showThumb(thumb, answer.url);
          say(status, "Картинка загружена: " + answer.url);
        });
      }).catch(function () {
        say(status, "Сервер не ответил: картинка не загружена", true);
      }).then(function () {
        input.disabled = false;
        input.value = "";
      });
    });
  }

  function start() {
    focusFirstInvalid();
    var boxes = document.querySelectorAll(".upload[data-upload]");
    for (var i = 0; i < boxes.length; i++) upload(boxes[i]);
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
