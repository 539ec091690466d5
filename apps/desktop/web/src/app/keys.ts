// Which global shortcut a key press runs, and when it is left to the focused element.
import { SHORTCUTS, shortcutMatches, type KeyLike } from './shortcuts';

export interface KeyContext {
  /** focus is in a text input, text area, selection list or editable content */
  editable: boolean;
  /** focus is in a text area */
  textArea: boolean;
  /** a modal dialog is visible */
  modalOpen: boolean;
}

/** The matching entry's id, or null; `leave` when the event belongs to the focused element. */
export function globalShortcut(e: KeyLike, ctx: KeyContext): { id: string; leave: boolean } | null {
  const entry = SHORTCUTS.find((s) => !s.local && shortcutMatches(s, e));
  if (!entry) return null;
  const leave =
    (entry.plain === true && ctx.editable) ||
    (entry.id === 'commit' && ctx.textArea) ||
    (entry.id === 'undo' && ctx.editable) ||
    (entry.id !== 'palette' && ctx.modalOpen);
  return { id: entry.id, leave };
}

export function keyContext(target: EventTarget | null, doc: Document): KeyContext {
  const el = target instanceof HTMLElement ? target : null;
  const tag = el?.tagName;
  const inputType = el instanceof HTMLInputElement ? el.type : '';
  const editable =
    !!el &&
    ((tag === 'INPUT' && !['checkbox', 'radio', 'button', 'submit'].includes(inputType)) || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable);
  const modalOpen = doc.querySelector('.MuiDialog-root') !== null;
  return { editable, textArea: tag === 'TEXTAREA', modalOpen };
}
