// The administration area's small helpers. Every page works without them:
// they only add the image upload beside the image field and move the focus to
// the first field the server found wrong.
(function () {
  "use strict";

  var MAX_BYTES = 4 * 1024 * 1024;
  var MAX_SIDE = 2560;  // a photo too large to upload is redrawn at most this wide or high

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

    function send(file, note) {
      var body = new FormData();
      body.append("file", file, file.name || "image");
      say(status, "Загрузка…");
      return fetch(box.getAttribute("data-upload"), {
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
          say(status, "Картинка загружена" + (note || "") + ": " + answer.url);
        });
      }).catch(function () {
        say(status, "Сервер не ответил: картинка не загружена", true);
      });
    }

    input.addEventListener("change", function () {
      var file = input.files && input.files[0];
      if (!file) return;
      input.disabled = true;
      var done = file.size <= MAX_BYTES ? send(file) : shrink(file).then(function (small) {
        return send(small.blob, ", уменьшена до " + small.width + "×" + small.height);
      }, function () {
        say(status, "Файл больше 4 МБ", true);
      });
      done.then(function () {
        input.disabled = false;
        input.value = "";
      });
    });
  }

  // A photo from a phone's camera is often above the limit: it is drawn again,
  // at most MAX_SIDE on its longer side, as a JPEG that fits.
  function shrink(file) {
    if (!window.createImageBitmap || !/^image\/(png|jpeg|gif|webp)$/.test(file.type)) {
      return Promise.reject();
    }
    return createImageBitmap(file).then(function (bitmap) {
      var scale = Math.min(1, MAX_SIDE / Math.max(bitmap.width, bitmap.height));
      var canvas = document.createElement("canvas");
      canvas.width = Math.round(bitmap.width * scale);
      canvas.height = Math.round(bitmap.height * scale);
      canvas.getContext("2d").drawImage(bitmap, 0, 0, canvas.width, canvas.height);
      return new Promise(function (resolve, reject) {
        canvas.toBlob(function (blob) {
          if (!blob || blob.size > MAX_BYTES) return reject();
          blob.name = file.name.replace(/\.[^.]*$/, "") + ".jpg";
          resolve({ blob: blob, width: canvas.width, height: canvas.height });
        }, "image/jpeg", 0.85);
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
