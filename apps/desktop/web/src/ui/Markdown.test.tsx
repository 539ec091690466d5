import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it, vi } from 'vitest';
import { invoked } from '../test-setup';
import { linkTarget, MarkdownBody, stripHtmlComments } from './Markdown';
import MarkdownImpl, { MarkdownLink } from './MarkdownImpl';

// The rendered markup without the style sheet the styling library writes in front of it.
const html = (text: string, onToggleTask?: (i: number) => void) =>
  renderToStaticMarkup(<MarkdownImpl text={text} onToggleTask={onToggleTask} />).replace(
    /<style data-emotion[^>]*>.*?<\/style>/gs,
    '',
  );

/** The anchors of the rendered text as [href, text]. */
const anchors = (out: string) => [...out.matchAll(/<a [^>]*href="([^"]*)"[^>]*>(.*?)<\/a>/g)].map((m) => [m[1], m[2]]);

describe('remote text never becomes markup', () => {
  it.each([
    ['a script', '<script>alert(1)</script>', /<script/],
    ['an image with a handler', 'x <img src="https://t.example/p.png" onerror="alert(1)"> y', /<img/],
    ['a frame', '<iframe src="https://t.example"></iframe>', /<iframe/],
    ['an anchor with a script address', '<a href="javascript:alert(1)">go</a>', /<a /],
    ['a form control', '<input type="text" value="x"><button>b</button>', /<(input|button)/],
    ['a style block', '<style>body{display:none}</style>', /<style/],
  ])('%s is shown as text', (_name, text, forbidden) => {
    const out = html(text);
    expect(out).not.toMatch(forbidden);
    expect(out).toContain('&lt;');
  });

  it('HTML comments are removed before rendering, across lines (their line breaks kept), and an unclosed one hides the rest', () => {
    expect(stripHtmlComments('a<!-- one\ntwo -->b<!--x-->c')).toBe('a\nbc');
    expect(stripHtmlComments('keep <!-- never closed\nsecret')).toBe('keep \n');
    expect(html('Fill this in <!-- template hint: <b>bold</b> -->please')).not.toContain('template hint');
  });
});

describe('links', () => {
  it.each([
    ['https', '[site](https://example.com/a?b=1)', 'https://example.com/a?b=1'],
    ['scheme in capitals, normalised', '[site](HTTPS://Example.com)', 'https://example.com/'],
    ['autolink', '<http://example.com/x>', 'http://example.com/x'],
    ['bare www address', 'see www.example.com today', 'http://www.example.com/'],
    ['reference link', '[site][r]\n\n[r]: https://example.com/r', 'https://example.com/r'],
    ['mail address keeps only the address', '[me](mailto:a.b@example.com?attach=/home/u/.ssh/id_rsa)', 'mailto:a.b@example.com'],
    ['javascript', '[x](javascript:alert(1))', null],
    ['javascript in mixed case with spaces', '[x](<JaVaScRiPt :alert(1)>)', null],
    ['data address', '[x](data:text/html;base64,PHNjcmlwdD4=)', null],
    ['file address', '[x](file:///etc/passwd)', null],
    ['root-relative path: would resolve to the app', '[x](/etc/passwd)', null],
    ['relative file', '[x](docs/x.md)', null],
    ['fragment', '[x](#top)', null],
    ['scheme without a host', '[x](https:evil.example)', null],
    ['protocol-relative', '[x](//evil.example/p)', null],
    ['mailto with no address', '[x](mailto:?subject=hi)', null],
  ])('%s', (_name, text, expected) => {
    const out = html(text);
    if (expected === null) {
      expect(anchors(out)).toEqual([]);
      expect(out).toContain('x');
    } else {
      expect(anchors(out).map(([href]) => href.replace(/&amp;/g, '&'))).toEqual([expected]);
    }
  });

  it('a link carries no referrer and its click opens the system browser instead of navigating', () => {
    expect(html('[s](https://example.com)')).toMatch(/rel="noopener noreferrer"/);
    const link = MarkdownLink({ href: 'https://example.com/p', children: 's' }) as unknown as {
      props: { onClick: (e: unknown) => void; onAuxClick: (e: unknown) => void };
    };
    const event = { preventDefault: vi.fn(), stopPropagation: vi.fn() };
    link.props.onClick(event);
    expect(event.preventDefault).toHaveBeenCalled();
    expect(invoked).toEqual([{ command: 'open_external', args: { url: 'https://example.com/p' } }]);
    const middle = { preventDefault: vi.fn() };
    link.props.onAuxClick(middle);
    expect(middle.preventDefault).toHaveBeenCalled();
  });

  it('linkTarget accepts only web and mail targets', () => {
    expect(linkTarget('mailto:x@y.z')).toEqual({ kind: 'mail', url: 'mailto:x@y.z' });
    expect(linkTarget('mailto:-x@y.z')?.url).toBe('mailto:-x@y.z');
    expect(linkTarget('mailto:a@b,c@d')).toBeNull();
    expect(linkTarget(' https://example.com ')).toEqual({ kind: 'web', url: 'https://example.com/' });
    expect(linkTarget(undefined)).toBeNull();
  });
});

describe('images', () => {
  it('a remote image is a placeholder until the user asks; no address is fetched', () => {
    const out = html('![build status](https://tracker.example/pixel.png?u=me)');
    expect(out).not.toMatch(/<img/);
    expect(out).not.toContain('tracker.example/pixel');
    expect(out).toContain('build status');
    expect(out).toContain('Load this image from tracker.example');
  });

  it.each([
    ['relative', '![diagram](/img/d.png)'],
    ['data', '![diagram](data:image/svg+xml;base64,PHN2Zz4=)'],
    ['javascript', '![diagram](javascript:alert(1))'],
  ])('a %s image shows only its text', (_n, text) => {
    const out = html(text);
    expect(out).not.toMatch(/<img|<button/);
    expect(out).toContain('diagram');
  });
});

describe('task boxes', () => {
  const text = [
    '<!--',
    '- [ ] a box inside a comment still counts for the toggle',
    '-->',
    '- [ ] one',
    '* [x] two',
    '  + [ ] nested',
    '',
    '```',
    '- [ ] in code: not a box, but a task line',
    '```',
    '',
    '1. [X] numbered: a box without a task line',
    '',
    '- plain item',
    '- [X] last',
  ].join('\n');
  const boxes = (out: string) => [...out.matchAll(/<input[^>]*>/g)].map((m) => m[0]);

  it('are numbered by their task line, the numbering the description toggle writes with', () => {
    const out = boxes(html(text, () => {}));
    expect(out.map((b) => /aria-label="([^"]+)"/.exec(b)?.[1] ?? 'read-only')).toEqual([
      'task 2',
      'task 3',
      'task 4',
      'read-only',
      'task 6',
    ]);
    expect(out.map((b) => b.includes('checked'))).toEqual([false, true, false, true, true]);
    expect(out.filter((b) => b.includes('disabled'))).toHaveLength(1);
  });

  it('without a toggle they are read-only', () => {
    const out = boxes(html(text));
    expect(out).toHaveLength(5);
    expect(out.every((b) => b.includes('disabled') && !b.includes('aria-label'))).toBe(true);
  });
});

describe('bodies', () => {
  it('a blank body (or one of comments only) shows the empty text; the loading fallback is plain text', () => {
    expect(renderToStaticMarkup(<MarkdownBody text={'  <!-- fill me -->\n'} empty="No description" />)).toContain(
      'No description',
    );
    const loading = renderToStaticMarkup(<MarkdownBody text={'**a** <b>x</b>'} empty="-" />);
    expect(loading).toContain('**a** &lt;b&gt;x&lt;/b&gt;');
  });
});
