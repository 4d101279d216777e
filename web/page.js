// The page: it gathers what a user of the command line would type, hands it
// with each file's bytes to the WebAssembly module (wrap8x.js), and shows what
// comes back. Every rule (the defaults, the values each option accepts, the
// sizes, the version's digits, the file names, the status lines, why a
// conversion failed, what the file stores and where each part of it lies) is
// the C++ code's; this file only displays, and zips what it was given.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const form = byId('form');
  const fileInput = byId('file');
  const drop = byId('drop');
  const dropTarget = byId('drop-target');
  const chosenText = byId('chosen');
  const singleOptions = byId('single-options');
  const batchHint = byId('batch-hint');
  const direction = byId('direction');
  const nameInput = byId('name');
  const toOptions = byId('to-options');
  const typeSelect = byId('type');
  const memSelect = byId('mem');
  const versionInput = byId('version');
  const commentInput = byId('comment');
  const resetButton = byId('reset');
  const convertButton = byId('convert');
  const resultPanel = byId('result');
  const placeholder = byId('placeholder');
  const announcer = byId('announcer');
  const statusText = byId('status');
  const detailText = byId('detail');
  const nameWarning = byId('name-warning');
  const nameProblem = byId('name-problem');
  const batchStatus = byId('batch-status');
  const downloadLine = byId('download-line');
  const download = byId('download');
  const info = byId('info');
  const hexView = byId('hex-view');
  const hex = byId('hex');
  const batch = byId('batch');
  const resultList = byId('results');
  const downloadAll = byId('download-all');

  // What the option values are called on this page. The values themselves
  // and their codes come from the module.
  const DESCRIPTIONS = {
    type: { prgm: 'Program', protprgm: 'Protected program',
            appv: 'Application variable' },
    mem: { ram: 'RAM', arc: 'Archive' },
    mode: { to: 'Make a variable file', from: 'Extract the bytes' },
  };
  const succeeded = (result) => result.outcome_word === 'succeeded';
  // The options a user sets once for every file to make.
  const REMEMBERED = { type: typeSelect, mem: memSelect,
                       version: versionInput, comment: commentInput };
  const STORAGE_KEY = 'wrap8x-options';
  // The two columns of page.css, where the result stays beside the options.
  const wide = window.matchMedia('(min-width: 60rem)');

  let module = null;
  let core = null;  // the module's describe(): words, lists and limits
  let inputs = [];  // [{ name, size, bytes }]
  let urls = [];

  const number = (n) => n.toLocaleString('en-US');
  const bytesText = (n) => `${number(n)} ${n === 1 ? 'byte' : 'bytes'}`;

  // A file's name without its last extension, as the variable's name.
  function baseName(fileName) {
    const dot = fileName.lastIndexOf('.');
    return dot > 0 ? fileName.slice(0, dot) : fileName;
  }

  // A field's text as an argument: an empty field is an argument not typed.
  const typed = (element) => (element.value === '' ? null : element.value);

  const optionOf = (word) => core.options.find((o) => o.word === word);

  // Fills a select with the values the command line accepts for `option`,
  // its default first.
  function fillSelect(select, option) {
    const { keywords, default: chosen } = optionOf(option);
    const words = [...keywords];
    words.sort((a, b) => (b === chosen) - (a === chosen));
    select.textContent = '';
    for (const word of words) {
      const element = document.createElement('option');
      element.value = word;
      element.textContent = `${DESCRIPTIONS[option][word]} (${word})`;
      select.appendChild(element);
    }
    select.value = chosen;
  }

  // --- The options, remembered between visits ---

  // Each option at what the command line takes when it is left out.
  function showDefaults() {
    for (const [option, element] of Object.entries(REMEMBERED)) {
      element.value = optionOf(option).default;
    }
  }

  function rememberOptions() {
    const values = {};
    for (const [option, element] of Object.entries(REMEMBERED)) {
      values[option] = element.value;
    }
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify(values));
    } catch (error) {
      // Storage refused (a private window, say): nothing is kept.
    }
  }

  // The options of an earlier visit; a value that a select no longer offers
  // leaves the default.
  function restoreOptions() {
    let values = null;
    try {
      values = JSON.parse(localStorage.getItem(STORAGE_KEY));
    } catch (error) {
      return;
    }
    if (!values || typeof values !== 'object') return;
    for (const [option, element] of Object.entries(REMEMBERED)) {
      const value = values[option];
      if (typeof value !== 'string') continue;
      if (element.tagName === 'SELECT' &&
          !Array.from(element.options).some((o) => o.value === value)) {
        continue;
      }
      element.value = value;
    }
  }

  function resetOptions() {
    try {
      localStorage.removeItem(STORAGE_KEY);
    } catch (error) {
      // Nothing was kept.
    }
    showDefaults();
    optionsChanged();
  }

  // --- What is shown ---

  const extracting = () => inputs.length === 1 && direction.value === 'from';

  // One file: its direction and name; several: each its own. The options
  // for making a file are shown only where a file is to be made.
  function showMode() {
    const several = inputs.length > 1;
    const from = extracting();
    singleOptions.hidden = several;
    batchHint.hidden = !several;
    form.classList.toggle('extracting', from);
    toOptions.hidden = from ||
        (several && inputs.every((input) => input.variableFile));
    // An extraction runs at once; only making a file waits for Convert.
    convertButton.hidden = from;
    convertButton.disabled = inputs.length === 0;
  }

  function forgetUrls() {
    urls.forEach((url) => URL.revokeObjectURL(url));
    urls = [];
  }

  function linkTo(link, fileName, bytes, text) {
    const url = URL.createObjectURL(
        new Blob([bytes], { type: 'application/octet-stream' }));
    urls.push(url);
    link.href = url;
    link.download = fileName;
    link.textContent = text;
  }

  function clearResult(note) {
    forgetUrls();
    for (const element of [statusText, detailText, nameWarning, batchStatus]) {
      element.textContent = '';
      element.className = element === nameWarning ? 'warning' : '';
    }
    downloadLine.hidden = true;
    download.removeAttribute('href');
    download.removeAttribute('download');
    info.hidden = true;
    hexView.hidden = true;
    hex.textContent = '';
    batch.hidden = true;
    resultList.textContent = '';
    downloadAll.removeAttribute('href');
    placeholder.hidden = !note;
    if (note) placeholder.textContent = note;
    nameInput.removeAttribute('aria-invalid');
    nameProblem.hidden = true;
    convertButton.classList.remove('done');
  }

  // The results are stale once an option that made them changes.
  function optionsChanged() {
    if (inputs.length === 0 || extracting()) return;
    // Said once, as the result shown goes, not at every key.
    const shown = statusText.textContent !== '' || !batch.hidden;
    const note = 'The options have changed: press Convert to make the ' +
        (inputs.length > 1 ? 'files' : 'file') + ' again.';
    clearResult(note);
    if (shown) announce(note);
  }

  // Says `text` through the live region #announcer: emptied first and
  // filled a moment later, so that a result the same as the last one is
  // announced again. What is shown changes at once, without it.
  let announcement = 0;
  function announce(text) {
    const turn = ++announcement;
    announcer.textContent = '';
    setTimeout(() => {
      if (turn === announcement) announcer.textContent = text;
    }, 150);
  }

  function showFields(fields) {
    const texts = {
      name: fields.name.display,
      type: fields.type_word ? `${fields.type_word} (${fields.type})`
                             : String(fields.type),
      version: String(fields.version),
      archived: fields.archived === 1 ? 'yes' : 'no',
      comment: fields.comment.display,
      payload_length: bytesText(fields.payload_length),
    };
    info.querySelectorAll('[data-field]').forEach((element) => {
      element.textContent = texts[element.getAttribute('data-field')];
    });
    info.hidden = false;
  }

  const hexByte = (b) => b.toString(16).toUpperCase().padStart(2, '0');
  // How many bytes of a long part the view writes out.
  const SHOWN_BYTES = 16;

  // The file laid out as the module gives it, part by part: `file` is the
  // file whose parts they are.
  function showParts(parts, file) {
    const table = document.createElement('table');
    table.innerHTML = '<caption class="visually-hidden">The parts of the ' +
        'variable file</caption><thead><tr><th scope="col">Offset</th>' +
        '<th scope="col">Part</th><th scope="col">Bytes and what they ' +
        'say</th></tr></thead>';
    const body = document.createElement('tbody');
    for (const part of parts) {
      const row = body.insertRow();
      row.setAttribute('data-part', part.name);
      const offset = row.insertCell();
      offset.className = 'offset';
      offset.textContent =
          `${part.offset} (0x${part.offset.toString(16).toUpperCase()})`;
      const label = document.createElement('th');
      label.scope = 'row';
      label.textContent = part.label;
      row.appendChild(label);
      if (part.check === 1 || part.check === 0) {
        const mark = document.createElement('span');
        mark.className = part.check === 1 ? 'right' : 'wrong';
        mark.setAttribute('data-check', part.check === 1 ? 'right' : 'wrong');
        mark.textContent = part.check === 1 ? '\u2713 right' : '\u2717 wrong';
        label.append(' ', mark);
      }
      const content = row.insertCell();
      if (part.value) {
        const value = document.createElement('span');
        value.className = 'value';
        value.textContent = part.value;
        content.appendChild(value);
      }
      const bytes = document.createElement('code');
      const held = file.subarray(part.offset, part.offset + part.present);
      const shown = Array.from(held.subarray(0, SHOWN_BYTES), hexByte);
      bytes.textContent = shown.join(' ') +
          (held.length > SHOWN_BYTES ? ' \u2026' : '');
      // The marker's value is its bytes already.
      if (bytes.textContent !== part.value) content.appendChild(bytes);
      if (part.present < part.size) {
        const cut = document.createElement('span');
        cut.className = 'cut';
        cut.textContent = `The file holds ${number(part.present)} of its ` +
            `${bytesText(part.size)}.`;
        content.appendChild(cut);
      }
    }
    table.appendChild(body);
    hex.textContent = '';
    hex.appendChild(table);
    hexView.hidden = parts.length === 0;
  }

  // The one file's result, in #status, #detail, #info, #download and #hex;
  // a name refused is marked on its field too. Returns what to announce.
  function showSingle(result, input) {
    statusText.textContent = result.status;
    statusText.className = succeeded(result) ? 'ok' : 'failed';
    detailText.textContent = result.detail;
    nameWarning.textContent = result.name_warning;
    if (result.outcome_word === 'bad_parameters' &&
        ['no_name', 'name_is_option'].includes(result.reason)) {
      nameInput.setAttribute('aria-invalid', 'true');
      nameProblem.textContent = result.detail;
      nameProblem.hidden = false;
    }
    if (succeeded(result)) {
      linkTo(download, result.file_name, result.output,
             `Download ${result.file_name} ` +
             `(${bytesText(result.output.length)})`);
      downloadLine.hidden = false;
      showFields(result.fields);
      convertButton.classList.add('done');
    }
    showParts(result.parts,
              result.direction === 'from' ? input : result.output);
    return [result.status, result.detail, result.name_warning]
        .filter((text) => text).join(' ');
  }

  // The zip member names: each file's own, with " (2)" and on before its
  // extension where two files are named alike.
  function memberName(fileName, taken) {
    let name = fileName;
    for (let n = 2; taken.has(name); ++n) {
      const dot = fileName.lastIndexOf('.');
      name = dot > 0 ? `${fileName.slice(0, dot)} (${n})${fileName.slice(dot)}`
                     : `${fileName} (${n})`;
    }
    taken.add(name);
    return name;
  }

  // Several files: one [data-result] each in #results, and all the files
  // made in one zip.
  function showBatch(results) {
    const members = {};
    const taken = new Set();
    let made = 0;
    results.forEach(({ input, result }) => {
      const item = document.createElement('li');
      item.setAttribute('data-result', '');
      const name = document.createElement('p');
      name.className = 'result-file';
      name.textContent = input.name;
      const status = document.createElement('p');
      status.setAttribute('data-role', 'status');
      status.className = succeeded(result) ? 'ok' : 'failed';
      status.textContent = result.status;
      item.append(name, status);
      for (const [role, text, className] of [
        ['detail', result.detail, ''],
        ['name-warning', result.name_warning, 'warning'],
      ]) {
        if (!text) continue;
        const element = document.createElement('p');
        element.setAttribute('data-role', role);
        element.className = className;
        element.textContent = text;
        item.appendChild(element);
      }
      if (succeeded(result)) {
        ++made;
        const link = document.createElement('a');
        linkTo(link, result.file_name, result.output,
               `${result.file_name} (${bytesText(result.output.length)})`);
        item.appendChild(link);
        members[memberName(result.file_name, taken)] = result.output;
      }
      resultList.appendChild(item);
    });
    const failed = results.length - made;
    batchStatus.textContent = `${results.length} files: ` +
        `${made} converted` + (failed ? `, ${failed} failed.` : '.');
    batchStatus.className = failed ? 'failed' : 'ok';
    downloadAll.parentElement.hidden = made === 0;
    if (made > 0) {
      const zip = wrap8xZip.zipSync(members);
      linkTo(downloadAll, 'wrap8x.zip', zip,
             `Download all ${made} as one zip (${bytesText(zip.length)})`);
    }
    batch.hidden = false;
    // Each failure by its file's name, after the count.
    return [batchStatus.textContent, ...results
        .filter(({ result }) => !succeeded(result))
        .map(({ input, result }) => `${input.name}: ${result.status}`)]
        .join(' ');
  }

  // The arguments for one file: its direction, the name, and the options
  // for making a file, which the command line ignores when it extracts.
  function optionsFor(mode, name) {
    const from = mode === 'from';
    return {
      name,
      type: from ? null : typeSelect.value,
      mem: from ? null : memSelect.value,
      version: from ? null : typed(versionInput),
      comment: from ? null : typed(commentInput),
      mode,
    };
  }

  // Converts every file given. `user` is a conversion the user asked for
  // (a file chosen, Convert): on a narrow screen it brings the result into
  // view and focus there. `quiet` updates the result without announcing it
  // again, unless its status line changed (a download's name being typed).
  function convert({ user = false, quiet = false } = {}) {
    if (!module || inputs.length === 0) return;
    const before = statusText.textContent;
    clearResult(null);
    let said;
    if (inputs.length === 1) {
      said = showSingle(module.convert(
          optionsFor(direction.value, typed(nameInput)),
          inputs[0].bytes), inputs[0].bytes);
    } else {
      said = showBatch(inputs.map((input) => {
        const mode = input.variableFile ? 'from' : 'to';
        return { input, result: module.convert(
            optionsFor(mode, baseName(input.name)), input.bytes) };
      }));
    }
    // A quiet update is still said where its status line changed.
    if (quiet && statusText.textContent === before) return;
    announce(said);
    if (quiet) return;
    if (!nameProblem.hidden) {
      // The field with its label and what is wrong with it.
      nameInput.scrollIntoView({ block: 'center' });
      nameInput.focus({ preventScroll: true });
    } else if (user && !wide.matches) {
      resultPanel.scrollIntoView({ block: 'start' });
      resultPanel.focus({ preventScroll: true });
    }
  }

  // --- Files ---

  function choose(files) {
    if (!module || files.length === 0) return;
    // Bytes past the limit change nothing: the command line stops there too.
    const limit = core.limits.read_limit;
    Promise.all(Array.from(files, (file) =>
      file.slice(0, limit).arrayBuffer().then((buffer) => {
        const bytes = new Uint8Array(buffer);
        return { name: file.name, size: file.size, bytes,
                 variableFile: module.isVariableFile(bytes) };
      }))).then((read) => {
      inputs = read;
      if (read.length === 1) {
        chosenText.textContent = `${read[0].name}, ${bytesText(read[0].size)}`;
        direction.value = read[0].variableFile ? 'from' : 'to';
        nameInput.value = baseName(read[0].name);
      } else {
        const total = read.reduce((sum, input) => sum + input.size, 0);
        chosenText.textContent = `${read.length} files, ` +
            `${bytesText(total)} in all: ` +
            read.map((input) => input.name).join(', ');
      }
      showMode();
      // The result of what was chosen, at once.
      convert({ user: true });
    }, () => {
      chosenText.textContent = 'The browser could not read ' +
          (files.length === 1 ? files[0].name : 'these files') + '.';
    });
  }

  // A file comes from the chooser, which the drop area opens, or is dropped
  // anywhere on the page.
  function listenForFiles() {
    fileInput.addEventListener('change', () => {
      const files = Array.from(fileInput.files);
      // So that choosing the same file again is a change too.
      fileInput.value = '';
      choose(files);
    });
    drop.addEventListener('click', () => fileInput.click());
    const carriesFiles = (event) => event.dataTransfer &&
        Array.from(event.dataTransfer.types).includes('Files');
    let depth = 0;
    window.addEventListener('dragenter', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      ++depth;
      dropTarget.hidden = false;
    });
    window.addEventListener('dragleave', () => {
      depth = Math.max(0, depth - 1);
      if (depth === 0) dropTarget.hidden = true;
    });
    // Dropped anywhere, a file is taken, not opened in place of the page.
    window.addEventListener('dragover', (event) => {
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    });
    window.addEventListener('drop', (event) => {
      event.preventDefault();
      depth = 0;
      dropTarget.hidden = true;
      if (event.dataTransfer && event.dataTransfer.files.length) {
        choose(event.dataTransfer.files);
      }
    });
  }

  function listenForEdits() {
    direction.addEventListener('change', () => {
      showMode();
      convert();
    });
    nameInput.addEventListener('input', () => {
      nameInput.removeAttribute('aria-invalid');
      // The name of a download only: the extraction is made again as it is
      // typed.
      if (extracting()) {
        convert({ quiet: true });
      } else {
        optionsChanged();
      }
    });
    for (const element of Object.values(REMEMBERED)) {
      element.addEventListener('input', () => {
        rememberOptions();
        optionsChanged();
      });
    }
    resetButton.addEventListener('click', resetOptions);
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      convert({ user: true });
    });
  }

  // The hints' limits and the version rule's examples, as the module says:
  // each example the version that a file made with it stores.
  function showLimits() {
    document.querySelectorAll('[data-limit]').forEach((element) => {
      element.textContent = element.getAttribute('data-limit') === 'name'
          ? core.limits.name_size : core.limits.comment_size;
    });
    const stored = (text) => module.convert(
        { name: 'V', version: text }, new Uint8Array(0)).fields.version;
    const examples = ['300', '-1'].map(
        (text) => `${text} gives ${stored(text)}`);
    byId('version-examples').textContent = ` (${examples.join(', ')})`;
  }

  // Over http(s), the service worker that keeps the page for offline use,
  // and the manifest that makes it installable. From file:// the page needs
  // neither, and a browser refuses both.
  function offerOffline() {
    if (!/^https?:$/.test(location.protocol)) return;
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').catch(() => {
        // Without a worker the page works as from file://.
      });
    }
  }

  function start(loaded) {
    module = loaded;
    core = module.describe();
    showLimits();
    fillSelect(direction, 'mode');
    fillSelect(typeSelect, 'type');
    fillSelect(memSelect, 'mem');
    showDefaults();
    restoreOptions();
    showMode();
    listenForFiles();
    listenForEdits();
    offerOffline();
    document.body.setAttribute('data-ready', 'true');
  }

  createWrap8x().then(start, (error) => {
    statusText.textContent = 'The page could not start its WebAssembly ' +
        `module: ${error}`;
    statusText.className = 'failed';
    placeholder.hidden = true;
  });
})();
