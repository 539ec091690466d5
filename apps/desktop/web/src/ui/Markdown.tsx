// Markdown of text from hosting services (descriptions, comments, reviews). That text is remote: it never
// becomes HTML, never navigates the window and loads nothing from the network until the user asks.
import Box from '@mui/material/Box';
import { lazy, Suspense, type CSSProperties } from 'react';

export interface MarkdownViewProps {
  text: string;
  /** Smaller secondary text, for comments inside threads. */
  dense?: boolean;
  /**
   * Without it task boxes are read-only; with it each box calls it with its number: the 0-based position of its
   * line among the text's task-box lines (so a box in an ordered list, which has no such line, stays read-only).
   */
  onToggleTask?: (index: number) => void;
}

/**
 * Removes every HTML comment, across lines; an unclosed comment hides the rest, as a browser would. The line
 * breaks inside a comment stay, so a line of the result is the same line of the text (task boxes count on it).
 */
export function stripHtmlComments(text: string): string {
  const breaks = (s: string) => s.replace(/[^\n]/g, '');
  let out = '';
  let at = 0;
  for (;;) {
    const open = text.indexOf('<!--', at);
    if (open < 0) return out + text.slice(at);
    out += text.slice(at, open);
    const close = text.indexOf('-->', open + 4);
    if (close < 0) return out + breaks(text.slice(open));
    out += breaks(text.slice(open, close + 3));
    at = close + 3;
  }
}

/**
 * A task-box line: optional indentation, a "-", "*" or "+" bullet, blank space, then "[ ]", "[x]" or "[X]".
 * Boxes are numbered by these lines over the whole text, the numbering the description's toggle writes with.
 */
export const TASK_MARKER = /^[ \t]*[-*+][ \t]+\[([ xX])\]/gm;

/** The 1-based line numbers of the task-box lines of a text, in order. */
export function taskMarkerLines(text: string): number[] {
  const lines: number[] = [];
  let line = 1;
  let counted = 0;
  for (const m of text.matchAll(TASK_MARKER)) {
    for (let i = counted; i < m.index; i++) if (text.charCodeAt(i) === 10) line++;
    counted = m.index;
    lines.push(line);
  }
  return lines;
}

export type LinkTarget = { kind: 'web'; url: string } | { kind: 'mail'; url: string };

/**
 * Where a link may go: an absolute http(s) address with a host, or a mail address. Everything else (relative
 * paths, fragments, javascript:, data:, file:) is not a link here: resolved inside the window it would land on
 * the page's own origin. A mail link keeps only its address: a mail program may honour "attach=" and the like.
 */
export function linkTarget(href: string | null | undefined): LinkTarget | null {
  if (!href) return null;
  const raw = href.trim();
  if (/^mailto:/i.test(raw)) {
    const address = raw.slice(7).split('?')[0];
    let decoded: string;
    try {
      decoded = decodeURIComponent(address);
    } catch {
      return null;
    }
    if (!/^[^\s@<>()"',;:\\/?]+@[^\s@<>()"',;:\\/?]+$/.test(decoded)) return null;
    return { kind: 'mail', url: `mailto:${decoded}` };
  }
  const web = webAddress(raw);
  return web ? { kind: 'web', url: web } : null;
}

/** An absolute http or https address with a host, normalised; anything else null. */
export function webAddress(raw: string): string | null {
  if (!/^https?:\/\//i.test(raw)) return null;
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return null;
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || !url.hostname) return null;
  return url.href;
}

/** The text font sizes: regular and dense. */
export const MARKDOWN_SIZE = { regular: 14, dense: 12.5 } as const;

export const MarkdownImpl = lazy(() => import('./MarkdownImpl'));

function PlainFallback({ text, dense }: { text: string; dense?: boolean }) {
  const style: CSSProperties = {
    whiteSpace: 'pre-wrap',
    overflowWrap: 'anywhere',
    fontSize: dense ? MARKDOWN_SIZE.dense : MARKDOWN_SIZE.regular,
    lineHeight: dense ? 1.5 : 1.6,
  };
  return (
    <Box sx={{ color: dense ? 'text.secondary' : 'text.primary' }} style={style}>
      {text}
    </Box>
  );
}

/** GitHub-flavoured Markdown; while the renderer loads, the text itself with its line breaks. */
export function MarkdownView(props: MarkdownViewProps) {
  return (
    <Suspense fallback={<PlainFallback text={stripHtmlComments(props.text)} dense={props.dense} />}>
      <MarkdownImpl {...props} />
    </Suspense>
  );
}

/** A description or comment body: `empty` in place of a blank text. */
export function MarkdownBody({ text, empty, onToggleTask, dense }: MarkdownViewProps & { empty: string }) {
  if (!stripHtmlComments(text).trim()) {
    return (
      <Box sx={{ color: 'text.secondary', fontStyle: 'italic', fontSize: dense ? MARKDOWN_SIZE.dense : MARKDOWN_SIZE.regular }}>
        {empty}
      </Box>
    );
  }
  return <MarkdownView text={text} dense={dense} onToggleTask={onToggleTask} />;
}
