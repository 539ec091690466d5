// When Enter in a dialog submits it.

export interface SubmitKey {
  key: string;
  shiftKey: boolean;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  isComposing?: boolean;
  target: EventTarget | null;
}

/** Only a single-line text field (not a check box) whose autocomplete list is closed submits. */
function isSingleLineField(target: EventTarget | null): boolean {
  if (!target || typeof HTMLInputElement === 'undefined' || !(target instanceof HTMLInputElement)) return false;
  if (target.type === 'checkbox' || target.type === 'radio') return false;
  return target.getAttribute('aria-expanded') !== 'true';
}

export function enterSubmits(e: SubmitKey, dialog: { hasSubmit: boolean; disabled: boolean; busy: boolean }): boolean {
  if (!dialog.hasSubmit || dialog.disabled || dialog.busy) return false;
  if (e.key !== 'Enter' || e.shiftKey || e.metaKey || e.ctrlKey || e.altKey || e.isComposing) return false;
  return isSingleLineField(e.target);
}
