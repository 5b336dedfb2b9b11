// File names shown so that long ones wrap at their punctuation (after "_", "-", "." and the
// like) rather than inside a word.

export function breakableName(name) {
  const fragment = document.createDocumentFragment();
  for (const part of name.split(/(?<=[_\-.+~,;/\\ ])/)) {
    fragment.append(part, document.createElement('wbr'));
  }
  fragment.lastChild?.remove();
  return fragment;
}

// The name without its extension, for the files saved from it.
export function baseName(name) {
  return name.replace(/\.[^./]*$/, '') || name;
}
