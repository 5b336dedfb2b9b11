// Where files come from: the file and folder pickers, a drop of files and folders (read through
// the browser's entries API), a paste, and addresses (?url=). Each gives a list of
// { name, blob, url, error } for the page to open; a folder gives its .img and .ximg files, in
// the order of their paths.

const PICTURE_NAME = /\.x?img$/i;

// The order of a folder's pictures: by path, numbers by their value, without regard to case
// or accents.
export function byPath(a, b) {
  return a.path.localeCompare(b.path, 'en', { numeric: true, sensitivity: 'base' });
}

function fromFile(file, path = file.name) {
  return { name: file.name, blob: file, path };
}

// A picker's files: all of them, or from a folder picker only the pictures.
export function filesOfPicker(input) {
  const files = [...input.files];
  const folder = files.some((file) => file.webkitRelativePath);
  if (!folder) return files.map((file) => fromFile(file));
  return files
    .filter((file) => PICTURE_NAME.test(file.name))
    .map((file) => fromFile(file, file.webkitRelativePath))
    .sort(byPath);
}

function readBatch(reader) {
  return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

function fileOf(entry) {
  return new Promise((resolve, reject) => entry.file(resolve, reject));
}

// Every picture in a dropped folder and the folders inside it.
async function picturesIn(directory) {
  const found = [];
  const reader = directory.createReader();
  // A folder's entries come in batches until an empty one.
  for (let batch = await readBatch(reader); batch.length > 0; batch = await readBatch(reader)) {
    for (const entry of batch) {
      if (entry.isDirectory) found.push(...(await picturesIn(entry)));
      else if (PICTURE_NAME.test(entry.name))
        found.push(fromFile(await fileOf(entry), entry.fullPath.replace(/^\//, '')));
    }
  }
  return found;
}

// The entries of a drop must be taken while the drop event is handled; reading them may
// take longer. Dropped files are all opened, dropped folders give their pictures.
export function entriesOfDrop(transfer) {
  const items = [...(transfer.items ?? [])].filter((item) => item.kind === 'file');
  const entries = items.map((item) => item.webkitGetAsEntry?.() ?? null);
  const files = [...transfer.files];
  return async () => {
    if (entries.length === 0 || entries.some((entry) => entry === null))
      return files.map((file) => fromFile(file));
    const opened = [];
    for (const [index, entry] of entries.entries()) {
      if (entry.isDirectory) opened.push(...(await picturesIn(entry)).sort(byPath));
      else opened.push(fromFile(files[index] ?? (await fileOf(entry))));
    }
    return opened;
  };
}

// Files pasted into the page.
export function filesOfPaste(event) {
  return [...(event.clipboardData?.files ?? [])].map((file) => fromFile(file));
}

// The addresses the page's own address names (?url=, once for each), fetched: the same
// origin or any that allows it (CORS). A failed fetch is a file with an error.
export async function filesOfAddresses(addresses) {
  return Promise.all(
    addresses.map(async (address) => {
      const url = new URL(address, document.baseURI);
      const name = decodeURIComponent(url.pathname.split('/').pop() || url.hostname);
      try {
        const response = await fetch(url);
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`.trim());
        return { name, blob: await response.blob(), url: address };
      } catch (error) {
        return {
          name,
          url: address,
          error: `The file at ${url} could not be fetched: ${error.message}.`,
        };
      }
    }),
  );
}
