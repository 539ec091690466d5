// The list box of a large autocomplete field: options (and their groups) beyond the threshold render
// only around the visible part, the active option and both ends, with the top group's label kept in view.
import { Children, cloneElement, forwardRef, isValidElement, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type HTMLAttributes, type ReactElement, type ReactNode } from 'react';
import { prefixTable, renderedRows, variableWindow, VIRTUAL_THRESHOLD } from './virtual';

export type ListRow =
  | { kind: 'group'; el: ReactNode; group: number }
  | { kind: 'option'; el: ReactElement; option: number; group: number | null };

type Props = { children?: ReactNode; 'data-option-index'?: number };

const optionIndex = (el: ReactNode): number | undefined =>
  isValidElement(el) ? ((el.props as Props)['data-option-index'] as number | undefined) : undefined;

/** The autocomplete's children as rows, or null when they are not shaped as options and groups. */
export function flattenRows(children: ReactNode): ListRow[] | null {
  const rows: ListRow[] = [];
  let group = 0;
  for (const child of Children.toArray(children)) {
    if (optionIndex(child) !== undefined) {
      rows.push({ kind: 'option', el: child as ReactElement, option: optionIndex(child)!, group: null });
      continue;
    }
    if (!isValidElement(child)) return null;
    const parts = Children.toArray((child.props as Props).children);
    if (parts.length !== 2 || !isValidElement(parts[1])) return null;
    const options = Children.toArray((parts[1].props as Props).children);
    if (options.some((o) => optionIndex(o) === undefined)) return null;
    rows.push({ kind: 'group', el: parts[0], group });
    for (const o of options) rows.push({ kind: 'option', el: o as ReactElement, option: optionIndex(o)!, group });
    group += 1;
  }
  return rows;
}

/** Rows that stay rendered: the first and last option and five options each side of the active one. */
export function pinnedRows(rows: readonly ListRow[], active: number | null): number[] {
  const at: number[] = [];
  const optionRows = rows.map((r, i) => (r.kind === 'option' ? i : -1)).filter((i) => i >= 0);
  if (optionRows.length) at.push(optionRows[0], optionRows[optionRows.length - 1]);
  if (active !== null) {
    const k = optionRows.findIndex((i) => (rows[i] as { option: number }).option === active);
    if (k >= 0) for (let j = Math.max(0, k - 5); j <= Math.min(optionRows.length - 1, k + 5); j++) at.push(optionRows[j]);
  }
  return at;
}

export interface VirtualListboxProps extends HTMLAttributes<HTMLElement> {
  optionH?: number;
  groupH?: number;
  threshold?: number;
}

export const VirtualListbox = forwardRef<HTMLUListElement, VirtualListboxProps>(function VirtualListbox(
  { children, optionH = 36, groupH, threshold = VIRTUAL_THRESHOLD, ...rest },
  ref,
) {
  const rows = useMemo(() => flattenRows(children), [children]);
  const options = rows ? rows.filter((r) => r.kind === 'option').length : 0;
  if (!rows || options <= threshold) {
    return (
      <ul ref={ref} {...rest}>
        {children}
      </ul>
    );
  }
  return <WindowedListbox rows={rows} optionH={optionH} groupH={groupH ?? optionH} listRef={ref} rest={rest} />;
});

function WindowedListbox({ rows, optionH, groupH, listRef, rest }: {
  rows: ListRow[]; optionH: number; groupH: number; listRef: React.ForwardedRef<HTMLUListElement>; rest: HTMLAttributes<HTMLElement>;
}) {
  const own = useRef<HTMLUListElement | null>(null);
  // One ref callback for the list's life: the autocomplete re-syncs its highlighted option whenever its
  // list box ref is called, so a new callback each render would drop the keyboard's place on every move.
  const outer = useRef(listRef);
  outer.current = listRef;
  const setRef = useCallback((el: HTMLUListElement | null) => {
    own.current = el;
    const r = outer.current;
    if (typeof r === 'function') r(el);
    else if (r) r.current = el;
  }, []);
  const heights = useMemo(() => rows.map((r) => (r.kind === 'group' ? groupH : optionH)), [rows, optionH, groupH]);
  const prefix = useMemo(() => prefixTable(heights), [heights]);
  const [view, setView] = useState({ top: 0, height: 400, pad: 0 });
  const [active, setActive] = useState<number | null>(() => {
    const selected = rows.find((r) => r.kind === 'option' && (r.el.props as Record<string, unknown>)['aria-selected'] === true);
    return selected && selected.kind === 'option' ? selected.option : null;
  });
  const measure = () => {
    const el = own.current;
    if (!el) return;
    const pad = parseFloat(getComputedStyle(el).paddingTop) || 0;
    setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight && v.pad === pad ? v : { top: el.scrollTop, height: el.clientHeight, pad }));
  };
  useLayoutEffect(measure, []);

  // The active option is the one the text field names as its active descendant.
  useEffect(() => {
    const id = rest.id;
    const field = id ? document.querySelector<HTMLElement>(`[aria-controls="${CSS.escape(id)}"]`) : null;
    if (!field) return;
    const read = () => {
      const m = /-option-(\d+)$/.exec(field.getAttribute('aria-activedescendant') ?? '');
      if (m) setActive(Number(m[1]));
    };
    read();
    const observer = new MutationObserver(read);
    observer.observe(field, { attributes: true, attributeFilter: ['aria-activedescendant'] });
    return () => observer.disconnect();
  }, [rest.id]);

  // A newly active option is scrolled into full view once rendered, below the sticky group label.
  useEffect(() => {
    const el = own.current;
    if (active === null || !el) return;
    const row = rows.findIndex((r) => r.kind === 'option' && r.option === active);
    if (row < 0) return;
    const inGroup = (rows[row] as { group: number | null }).group !== null;
    const top = view.pad + prefix[row] - (inGroup ? groupH : 0);
    const bottom = view.pad + prefix[row + 1];
    if (top < el.scrollTop) el.scrollTop = top;
    else if (bottom > el.scrollTop + el.clientHeight) el.scrollTop = bottom - el.clientHeight;
  }, [active]); // eslint-disable-line react-hooks/exhaustive-deps

  const win = variableWindow(prefix, view.top - view.pad, view.height || 400);
  const shown = renderedRows(win, rows.length, pinnedRows(rows, active));
  const topRow = rows[Math.min(rows.length - 1, Math.max(0, win.first + 8))];
  const stickyGroup = view.top > view.pad && topRow ? (topRow.kind === 'group' ? topRow.group : topRow.group) : null;
  const stickyLabel = stickyGroup !== null ? rows.find((r) => r.kind === 'group' && r.group === stickyGroup) : undefined;

  const place = (top: number, height: number, indent: boolean) => ({
    position: 'absolute' as const, top: view.pad + top, left: 0, right: 0, height, boxSizing: 'border-box' as const,
    ...(indent ? { paddingLeft: 24 } : {}),
  });
  return (
    <ul ref={setRef} {...rest} style={{ ...rest.style, position: 'relative' }} onScroll={(e) => { rest.onScroll?.(e); measure(); }}>
      {stickyLabel && (
        <li role="presentation" style={{ position: 'sticky', top: 0, zIndex: 1, height: 0, overflow: 'visible' }}>
          {stickyLabel.el}
        </li>
      )}
      <li role="presentation" aria-hidden style={{ height: prefix[rows.length], listStyle: 'none' }} />
      {shown.map((i) => {
        const r = rows[i];
        if (r.kind === 'group') {
          return (
            <li key={`g${r.group}`} role="presentation" style={place(prefix[i], groupH, false)}>
              {r.el}
            </li>
          );
        }
        const props = r.el.props as { style?: React.CSSProperties };
        return cloneElement(r.el as ReactElement<{ style?: React.CSSProperties }>, {
          key: `o${r.option}`,
          style: { ...props.style, ...place(prefix[i], optionH, r.group !== null) },
        });
      })}
    </ul>
  );
}

export default VirtualListbox;
