// What the page remembers between visits: whether pixels are shown in the shape the file's
// header gives them. Kept in local storage where the browser allows it (not every browser does
// for a page opened as a file), else for the visit only.

const KEY = 'gemimg-viewer-settings';
const DEFAULTS = { aspectCorrected: true };

function stored() {
  try {
    return JSON.parse(localStorage.getItem(KEY) ?? '{}');
  } catch {
    return {};
  }
}

export const settings = { ...DEFAULTS, ...stored() };

export function saveSettings() {
  try {
    localStorage.setItem(KEY, JSON.stringify(settings));
  } catch {
    // Not kept: the setting holds for this visit.
  }
}
