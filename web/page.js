// The page: it gathers what a user of the command line would type, hands it
// with the file's bytes to the WebAssembly module (var8x.js), and shows what
// comes back. Every rule (the defaults, the values each option accepts, the
// name's and comment's fields and their sizes, the version's digits, the
// file names, the status lines) is the C++ code's; this file only displays.
'use strict';

(function () {
  var byId = function (id) { return document.getElementById(id); };
  var form = byId('form');
  var fileInput = byId('file');
  var drop = byId('drop');
  var chosenText = byId('chosen');
  var direction = byId('direction');
  var nameInput = byId('name');
  var toOptions = byId('to-options');
  var typeSelect = byId('type');
  var memSelect = byId('mem');
  var versionInput = byId('version');
  var commentInput = byId('comment');
  var convertButton = byId('convert');
  var statusText = byId('status');
  var info = byId('info');
  var download = byId('download');

  // What the option values are called on this page. The values themselves
  // and their codes come from the module.
  var DESCRIPTIONS = {
    type: { prgm: 'Program', protprgm: 'Protected program',
            appv: 'Application variable' },
    mem: { ram: 'RAM', arc: 'Archive' },
    mode: { to: 'Make a variable file', from: 'Extract the bytes' },
  };

  var module = null;
  var input = null;  // { name, size, bytes }
  var downloadUrl = null;

  // Fills a select with the values the command line accepts for `option`,
  // its default first, and selects that.
  function fillSelect(select, option) {
    var chosen = module.defaultValue(option);
    var keywords = module.keywords(option);
    keywords.sort(function (a, b) {
      return (b.word === chosen) - (a.word === chosen);
    });
    select.textContent = '';
    keywords.forEach(function (keyword) {
      var element = document.createElement('option');
      element.value = keyword.word;
      var description = DESCRIPTIONS[option][keyword.word];
      element.textContent = option === 'type'
          ? description + ' (' + keyword.word + ', type ' + keyword.code + ')'
          : description + ' (' + keyword.word + ')';
      select.appendChild(element);
    });
    select.value = chosen;
  }

  function forgetResult() {
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    download.hidden = true;
    download.removeAttribute('href');
    download.removeAttribute('download');
    info.hidden = true;
    statusText.textContent = '';
    statusText.className = '';
  }

  function showDirection() {
    // The command line ignores these options when it extracts.
    toOptions.disabled = direction.value === 'from';
  }

  // A file's name without its last extension, as the variable's name.
  function baseName(fileName) {
    var dot = fileName.lastIndexOf('.');
    return dot > 0 ? fileName.slice(0, dot) : fileName;
  }

  // A field's text as an argument: an empty field is an argument not typed.
  function typed(element) {
    return element.value === '' ? null : element.value;
  }

  function convert() {
    if (!module || !input) return;
    forgetResult();
    var from = direction.value === 'from';
    var result = module.convert({
      name: typed(nameInput),
      type: from ? null : typeSelect.value,
      mem: from ? null : memSelect.value,
      version: from ? null : typed(versionInput),
      comment: from ? null : typed(commentInput),
      mode: direction.value,
    }, input.bytes);
    statusText.textContent = result.status;
    statusText.className = result.outcome === 0 ? 'ok' : 'failed';
    if (result.outcome !== 0) return;
    downloadUrl = URL.createObjectURL(
        new Blob([result.output], { type: 'application/octet-stream' }));
    download.href = downloadUrl;
    download.download = result.fileName;
    download.textContent = 'Download ' + result.fileName + ' (' +
        result.output.length + ' bytes)';
    download.hidden = false;
    if (result.fields) showFields(result.fields);
  }

  function showFields(fields) {
    var texts = {
      name: fields.name,
      type: fields.type_word ? fields.type_word + ' (' + fields.type + ')'
                             : fields.type,
      version: fields.version,
      archived: fields.archived === '1' ? 'yes' : 'no',
      comment: fields.comment,
      payload_length: fields.payload_length,
    };
    info.querySelectorAll('[data-field]').forEach(function (element) {
      element.textContent = texts[element.getAttribute('data-field')];
    });
    info.hidden = false;
  }

  function choose(file) {
    if (!file || !module) return;
    // Bytes past the limit change nothing: the command line stops there too.
    file.slice(0, module.readLimit()).arrayBuffer().then(function (buffer) {
      input = { name: file.name, size: file.size,
                bytes: new Uint8Array(buffer) };
      chosenText.textContent = file.name + ', ' + file.size + ' bytes';
      direction.value = module.isVariableFile(input.bytes) ? 'from' : 'to';
      nameInput.value = baseName(file.name);
      showDirection();
      convertButton.disabled = false;
      forgetResult();
      // A variable file shows what it holds at once.
      if (direction.value === 'from') convert();
    }, function () {
      chosenText.textContent = file.name + ': the browser could not read it.';
    });
  }

  // The hints' limits and the version rule's examples, as the module says.
  function showLimits() {
    document.querySelectorAll('[data-limit]').forEach(function (element) {
      var limit = element.getAttribute('data-limit');
      element.textContent = limit === 'name' ? module.nameSize()
                                             : module.commentSize();
    });
    var examples = ['300', '-1'].map(function (text) {
      return text + ' is ' + module.versionByte(text);
    });
    byId('version-examples').textContent = ' (' + examples.join(', ') + ')';
  }

  // Each field at what the command line takes when the option is left out.
  function showDefaults() {
    fillSelect(direction, 'mode');
    fillSelect(typeSelect, 'type');
    fillSelect(memSelect, 'mem');
    versionInput.value = module.defaultValue('version');
    commentInput.value = module.defaultValue('comment');
    showDirection();
  }

  // A file comes from the chooser, which the drop area opens, or is dropped
  // on the drop area.
  function listenForFiles() {
    fileInput.addEventListener('change', function () {
      choose(fileInput.files[0]);
    });
    drop.addEventListener('click', function () { fileInput.click(); });
    drop.addEventListener('dragenter', function (event) {
      event.preventDefault();
      drop.classList.add('over');
    });
    drop.addEventListener('dragover', function (event) {
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    });
    drop.addEventListener('dragleave', function () {
      drop.classList.remove('over');
    });
    drop.addEventListener('drop', function (event) {
      event.preventDefault();
      drop.classList.remove('over');
      if (event.dataTransfer.files.length) choose(event.dataTransfer.files[0]);
    });
    // A file dropped beside the button is not opened in place of the page.
    ['dragover', 'drop'].forEach(function (type) {
      window.addEventListener(type, function (event) {
        event.preventDefault();
      });
    });
  }

  function listenForEdits() {
    direction.addEventListener('change', showDirection);
    [direction, nameInput, typeSelect, memSelect, versionInput, commentInput]
        .forEach(function (element) {
          // An edited field makes the shown result stale.
          element.addEventListener('input', forgetResult);
        });
    form.addEventListener('submit', function (event) {
      event.preventDefault();
      convert();
    });
  }

  function start(loaded) {
    module = loaded;
    showLimits();
    showDefaults();
    listenForFiles();
    listenForEdits();
    document.body.setAttribute('data-ready', 'true');
  }

  createVar8x().then(start, function (error) {
    statusText.textContent = 'The page could not start its WebAssembly ' +
        'module: ' + error;
    statusText.className = 'failed';
  });
})();
