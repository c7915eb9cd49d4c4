// The administration area's small helpers. Every page works without them:
// they add the image upload beside the image field, move the focus to the
// first field the server found wrong, keep the unsaved text of a form in the
// browser's storage and offer it back, and save a form on Ctrl+S (Cmd+S).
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

  // Drafts ---------------------------------------------------------------------
  //
  // A form marked data-draft keeps what was typed into it under a key of the
  // address it sends to, a moment after each change. Opened again with a draft
  // that differs from what the page shows, it offers the draft back; one that
  // matches the page is dropped. A draft sent with the form is dropped once the
  // page that follows reports a stored change (the notice).

  var DRAFT_PREFIX = "korvanta.draft:";
  var DRAFT_DELAY_MS = 400;

  function storage() {
    try {
      return window.localStorage;
    } catch (e) {
      return null;  // storage off or refused: the form works as before
    }
  }

  // The form's address; read as an attribute, since its "action" buttons shadow form.action.
  function draftKey(form) {
    return DRAFT_PREFIX + new URL(form.getAttribute("action") || "", location.href).pathname;
  }

  // The form's values by field name, as the browser would send them.
  function formValues(form) {
    var values = {};
    for (var i = 0; i < form.elements.length; i++) {
      var e = form.elements[i];
      if (!e.name || e.type === "file" || e.type === "submit" || e.type === "button") continue;
      if (e.type === "checkbox" || e.type === "radio") {
        if (e.checked) (values[e.name] = values[e.name] || []).push(e.value);
      } else if (e.tagName === "SELECT") {
        values[e.name] = Array.prototype.map.call(e.selectedOptions, function (o) {
          return o.value;
        });
      } else {
        values[e.name] = [e.value];
      }
    }
    return values;
  }

  function setFormValues(form, values) {
    for (var i = 0; i < form.elements.length; i++) {
      var e = form.elements[i];
      if (!e.name || !(e.name in values) || e.type === "file") continue;
      var chosen = values[e.name];
      if (e.type === "checkbox" || e.type === "radio") {
        e.checked = chosen.indexOf(e.value) >= 0;
      } else if (e.tagName === "SELECT") {
        for (var j = 0; j < e.options.length; j++) {
          e.options[j].selected = chosen.indexOf(e.options[j].value) >= 0;
        }
      } else {
        e.value = chosen[0] || "";
      }
      e.dispatchEvent(new Event("change", { bubbles: true }));
    }
  }

  function readDraft(store, key) {
    try {
      var draft = JSON.parse(store.getItem(key) || "null");
      return draft && draft.values ? draft : null;
    } catch (e) {
      return null;
    }
  }

  function writeDraft(store, key, draft) {
    try {
      store.setItem(key, JSON.stringify(draft));
    } catch (e) {
      // Storage full or refused: nothing more to do.
    }
  }

  // Drafts sent with a change that the server then stored.
  function dropSentDrafts(store) {
    if (!document.querySelector(".notice")) return;
    for (var i = store.length - 1; i >= 0; i--) {
      var key = store.key(i);
      if (key && key.indexOf(DRAFT_PREFIX) === 0) {
        var draft = readDraft(store, key);
        if (!draft || draft.sent) store.removeItem(key);
      }
    }
  }

  function offerDraft(form, store, key, draft) {
    var box = document.createElement("div");
    box.className = "draft-offer";
    box.setAttribute("role", "region");
    box.setAttribute("aria-label", "Несохранённый черновик");
    var text = document.createElement("p");
    text.textContent = "Есть несохранённый текст этой формы от " +
      new Date(draft.at).toLocaleString("ru-RU") + ".";
    var restore = document.createElement("button");
    restore.type = "button";
    restore.className = "btn btn--small btn--primary";
    restore.textContent = "Восстановить";
    var discard = document.createElement("button");
    discard.type = "button";
    discard.className = "btn btn--small";
    discard.textContent = "Отбросить";
    box.appendChild(text);
    box.appendChild(restore);
    box.appendChild(discard);
    form.insertBefore(box, form.firstChild);
    restore.addEventListener("click", function () {
      setFormValues(form, draft.values);
      box.remove();
      var first = form.querySelector("input[type=text], textarea");
      if (first) first.focus();
    });
    discard.addEventListener("click", function () {
      store.removeItem(key);
      box.remove();
    });
  }

  function keepDrafts(form, store) {
    var key = draftKey(form);
    var shown = JSON.stringify(formValues(form));
    var draft = readDraft(store, key);
    // A draft sent but not stored (refused, or the server failed) is offered like any other.
    if (draft && JSON.stringify(draft.values) === shown) {
      store.removeItem(key);
    } else if (draft) {
      offerDraft(form, store, key, draft);
    }
    var timer = null;
    function save() {
      timer = null;
      var values = formValues(form);
      if (JSON.stringify(values) === shown) {
        store.removeItem(key);  // back to what the server has
      } else {
        writeDraft(store, key, { at: Date.now(), values: values });
      }
    }
    function later() {
      if (timer) clearTimeout(timer);
      timer = setTimeout(save, DRAFT_DELAY_MS);
    }
    form.addEventListener("input", later);
    form.addEventListener("change", later);
    form.addEventListener("submit", function (event) {
      var button = event.submitter;
      // A preview stores nothing: the draft stays as it is.
      if (button && button.hasAttribute("formaction")) return;
      if (timer) clearTimeout(timer);
      timer = null;
      writeDraft(store, key, { at: Date.now(), values: formValues(form), sent: true });
    });
  }

  // Ctrl+S / Cmd+S sends the form as its button marked with that shortcut
  // (aria-keyshortcuts) would: "apply" where the page has it, so the text stays
  // on the screen, else "save".
  function saveOnShortcut(form) {
    document.addEventListener("keydown", function (event) {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return;
      if (event.key !== "s" && event.key !== "S" && event.code !== "KeyS") return;
      event.preventDefault();
      var button = form.querySelector("button[aria-keyshortcuts]");
      if (form.requestSubmit) {
        form.requestSubmit(button || undefined);
      } else if (button) {
        button.click();
      }
    });
  }

  function start() {
    focusFirstInvalid();
    var store = storage();
    if (store) dropSentDrafts(store);
    var forms = document.querySelectorAll("form[data-draft]");
    for (var f = 0; f < forms.length; f++) {
      if (store) keepDrafts(forms[f], store);
      saveOnShortcut(forms[f]);
    }
    var boxes = document.querySelectorAll(".upload[data-upload]");
    for (var i = 0; i < boxes.length; i++) upload(boxes[i]);
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
