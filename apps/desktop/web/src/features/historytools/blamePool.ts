// The blame's rows as a fixed set of plain elements made when the dialog opens, filled with the lines in
// view. The answer then only sets texts and places (no elements made, no styles matched), and scrolling
// fills only the rows coming into view.
import type { BlameLine } from '../../api/records';
import { variableWindow, VIRTUAL_THRESHOLD } from '../../ui/virtual';
import { ROW_H, UNCOMMITTED } from './rules';
import { planSlots } from './rowSlots';

/** How a line is written: set by the view (theme, language) and read when a row is filled. */
export interface RowLook {
  /** the run's bar colour for a commit's author time (its age heat), or '' for the divider's */
  colour: (authorTime: number) => string;
  /** the second line of a run's bar: short id, author and age */
  meta: (l: BlameLine) => string;
  notCommitted: string;
}

interface Slot {
  row: HTMLDivElement;
  bar: HTMLDivElement;
  summary: Text;
  summaryP: HTMLElement;
  meta: Text;
  no: Text;
  text: Text;
  /** what is set now, so a fill changes only what differs */
  start: boolean;
  none: boolean;
}

/** A slot showing text that is no longer any line's: written again, or emptied when not needed. */
const STALE = -2;

/**
 * Where unused rows wait: above the list, outside what its scroller can show. Moving a row there and back
 * changes only its own place (no inherited style changes down its cells, as hiding would).
 */
const AWAY = '-1000px';

const SLOT = Symbol('blame slot');
type SlotElement = HTMLDivElement & { [SLOT]?: number };

function textIn(parent: HTMLElement, tag: string, className: string): [HTMLElement, Text] {
  const el = document.createElement(tag);
  el.className = className;
  const t = document.createTextNode('');
  el.appendChild(t);
  parent.appendChild(el);
  return [el, t];
}

function setText(t: Text, s: string) {
  if (t.data !== s) t.data = s;
}

/**
 * Rows in `list` (its height is the file's), scrolled by `scroller` whose top is the list's top. The
 * window covers the rows seen in `view()` pixels (the scroller's height) plus `overscan` rows each side.
 */
export class BlameRowPool {
  private slots: Slot[] = [];
  private shows: Int32Array = new Int32Array(0);
  private lines: readonly BlameLine[] = [];
  private tops: Float64Array = new Float64Array(1);
  private starts: Uint8Array = new Uint8Array(0);
  private look: RowLook | null = null;
  private first = 0;
  private count = 0;
  /** the scroller's position, as its scroll events give it (reading it while the page changes would lay it out) */
  private y = 0;
  private readonly onScroll = () => {
    this.y = this.scroller.scrollTop;
    this.follow();
  };
  private readonly onResize = () => this.follow(true);

  constructor(
    private readonly list: HTMLDivElement,
    private readonly scroller: HTMLElement,
    private readonly view: () => number,
    private readonly overscan: number,
  ) {
    this.grow(Math.ceil(view() / ROW_H) + 1 + 2 * overscan);
    scroller.addEventListener('scroll', this.onScroll, { passive: true });
    window.addEventListener('resize', this.onResize);
  }

  dispose() {
    this.scroller.removeEventListener('scroll', this.onScroll);
    window.removeEventListener('resize', this.onResize);
    for (const s of this.slots) s.row.remove();
    this.slots = [];
  }

  /**
   * The rows shown go out of sight with their texts, hidden: their type faces at their sizes stay set up
   * for the answer (used with made-up lines while the blame loads, which also readies the filling code).
   */
  park() {
    for (let id = 0; id < this.slots.length; id++) {
      if (this.shows[id] < 0) continue;
      const s = this.slots[id];
      s.row.style.top = AWAY;
      s.row.style.visibility = 'hidden';
      s.row.removeAttribute('data-testid');
      // (its texts keep their classes, so each type face stays set up at its size; no tip to show)
      s.bar.removeAttribute('data-tip');
      this.shows[id] = STALE;
    }
    this.lines = [];
    this.starts = new Uint8Array(0);
    this.tops = new Float64Array(1);
    this.first = 0;
    this.count = 0;
    this.list.style.height = '0px';
  }

  /** The line index a row element (or an element inside one) shows, or -1. */
  lineAt(el: Element | null): number {
    const row = el?.closest<SlotElement>('.bl-row');
    const id = row?.[SLOT];
    return id === undefined ? -1 : this.shows[id];
  }

  /**
   * Shows `lines` (null or none: no rows) with rows shaped up to `tops.length - 1`: `starts` marks the lines
   * that start a run, `tops` the rows' tops so far, `height` the list's height.
   */
  show(lines: readonly BlameLine[] | null, starts: Uint8Array, tops: Float64Array, height: number, look: RowLook) {
    // other lines or another look: every row is written again
    if (lines !== this.lines || look !== this.look) for (let i = 0; i < this.shows.length; i++) if (this.shows[i] !== -1) this.shows[i] = STALE;
    this.lines = lines ?? [];
    this.starts = starts;
    this.tops = tops;
    this.look = look;
    this.list.style.height = `${this.lines.length ? height : 0}px`;
    this.follow(true);
  }

  /** The rows in view again: after a scroll, a resize, or more of the file shaped. */
  follow(force = false) {
    const shaped = this.tops.length - 1;
    let first = 0;
    let last = shaped;
    if (this.lines.length > VIRTUAL_THRESHOLD) {
      const w = variableWindow(this.tops, this.y, this.view(), shaped < this.lines.length ? 0 : this.overscan);
      first = w.first;
      last = w.last;
    }
    if (!force && first === this.first && last - first === this.count) return;
    this.first = first;
    this.count = last - first;
    this.grow(this.count);
    const order: number[] = [];
    for (let el = this.list.firstElementChild as SlotElement | null; el; el = el.nextElementSibling as SlotElement | null) {
      if (el[SLOT] !== undefined) order.push(el[SLOT]);
    }
    const plan = planSlots(order, this.shows, first, this.count);
    this.shows = plan.shows;
    for (const id of plan.changed) this.fill(this.slots[id], plan.shows[id], id);
    for (const m of plan.moves) this.list.insertBefore(this.slots[m.slot].row, m.before === null ? null : this.slots[m.before].row);
  }

  /** At least n rows in the pool. */
  grow(n: number) {
    while (this.slots.length < n) {
      const row = document.createElement('div') as SlotElement;
      row.className = 'bl-row bl-at';
      row.style.top = AWAY;
      row[SLOT] = this.slots.length;
      const bar = document.createElement('div');
      bar.className = 'bl-gap';
      row.appendChild(bar);
      const [summaryP, summary] = textIn(bar, 'p', 'bl-summary');
      const [, meta] = textIn(bar, 'p', 'bl-meta');
      const [, no] = textIn(row, 'div', 'bl-no');
      const [, text] = textIn(row, 'div', 'bl-text');
      this.list.appendChild(row);
      this.slots.push({ row, bar, summary, summaryP, meta, no, text, start: false, none: false });
    }
    if (this.shows.length < this.slots.length) {
      const shows = new Int32Array(this.slots.length).fill(-1);
      shows.set(this.shows);
      this.shows = shows;
    }
  }

  private fill(s: Slot, i: number, id: number) {
    const row = s.row;
    if (i < 0) {
      // unused: empty and above the list, where nothing scrolls to (no test id, no text to find)
      row.style.top = AWAY;
      row.removeAttribute('data-testid');
      row.removeAttribute('data-uncommitted');
      row.removeAttribute('data-run');
      this.setStart(s, false, false, id);
      setText(s.summary, '');
      setText(s.meta, '');
      setText(s.no, '');
      setText(s.text, '');
      return;
    }
    const l = this.lines[i];
    const look = this.look!;
    const start = this.starts[i] === 1;
    const committed = !UNCOMMITTED.test(l.oid);
    if (row.style.visibility) row.style.visibility = '';
    row.style.top = `${this.tops[i]}px`;
    row.style.height = `${this.tops[i + 1] - this.tops[i]}px`;
    if (!row.hasAttribute('data-testid')) row.setAttribute('data-testid', 'blame-row');
    toggle(row, 'data-uncommitted', !committed);
    toggle(row, 'data-run', start && i > 0);
    this.setStart(s, start, start && !committed, i);
    if (start) {
      s.bar.style.borderLeftColor = committed ? look.colour(l.authorTime) : '';
      setText(s.summary, committed ? l.summary : look.notCommitted);
      setText(s.meta, committed ? look.meta(l) : '');
    } else {
      setText(s.summary, '');
      setText(s.meta, '');
    }
    setText(s.no, String(l.lineNo));
    setText(s.text, l.content || ' ');
  }

  /** A run's first row carries the bar (its commit, or the uncommitted mark); the others leave its room. */
  private setStart(s: Slot, start: boolean, none: boolean, i: number) {
    if (start !== s.start) {
      s.start = start;
      s.bar.className = start ? 'bl-bar' : 'bl-gap';
      if (!start) {
        s.bar.removeAttribute('data-tip');
        s.bar.style.borderLeftColor = '';
      }
    }
    if (start) s.bar.dataset.tip = String(i);
    if (none !== s.none) {
      s.none = none;
      s.summaryP.className = none ? 'bl-none' : 'bl-summary';
    }
  }
}

function toggle(el: Element, name: string, on: boolean) {
  if (on !== el.hasAttribute(name)) {
    if (on) el.setAttribute(name, '');
    else el.removeAttribute(name);
  }
}
