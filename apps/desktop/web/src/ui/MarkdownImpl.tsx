// The Markdown renderer chunk: react-markdown with GitHub's extensions and no raw-HTML plugin, so HTML in the
// text stays text. Links open in the system browser; images wait for a click.
import Box from '@mui/material/Box';
import ButtonBase from '@mui/material/ButtonBase';
import type { Element as HastElement, Root as HastRoot, RootContent as HastNode } from 'hast';
import { useState, type MouseEvent, type ReactNode } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { openExternal } from '../api/operations';
import { translate } from '../i18n/i18n';
import { MONO_STACK } from '../theme/tokens';
import { TYPE } from '../theme/scales';
import { linkTarget, MARKDOWN_SIZE, stripHtmlComments, taskMarkerLines, webAddress, type MarkdownViewProps } from './Markdown';

const TASK_INDEX = 'dataTaskIndex';

/**
 * Numbers each task box by its line among the text's task-box lines, the numbering the toggle writes with;
 * the box's line is the line its list item starts on.
 */
function numberTasks(options: { markers: number[] }) {
  const ordinal = new Map(options.markers.map((line, i) => [line, i]));
  return (tree: HastRoot) => {
    const walk = (node: HastRoot | HastNode, itemLine: number | null) => {
      if (node.type === 'element' && node.tagName === 'li') itemLine = node.position?.start.line ?? null;
      if (node.type === 'element' && node.tagName === 'input' && node.properties?.type === 'checkbox') {
        const n = itemLine === null ? undefined : ordinal.get(itemLine);
        if (n !== undefined) node.properties[TASK_INDEX] = n;
      }
      if ('children' in node) for (const child of node.children) walk(child, itemLine);
    };
    walk(tree, null);
  };
}

/** Only addresses that may leave the page survive; the components below decide what to do with them. */
function safeUrl(url: string, key: string): string {
  if (key === 'href') return linkTarget(url)?.url ?? '';
  if (key === 'src') return webAddress(url.trim()) ?? '';
  return '';
}

/** Opens the address in the system's browser or mail program; the window itself never follows a link. */
export function followLink(event: Pick<MouseEvent, 'preventDefault' | 'stopPropagation'>, url: string) {
  event.preventDefault();
  event.stopPropagation();
  openExternal(url).catch((e: unknown) => console.warn('could not open link', e));
}

export function MarkdownLink({ href, children }: { href?: string; children?: ReactNode }) {
  const target = linkTarget(href);
  if (!target) return <span>{children}</span>;
  return (
    <a
      href={target.url}
      title={target.url}
      rel="noopener noreferrer"
      draggable={false}
      onClick={(e) => followLink(e, target.url)}
      // a middle click would open the address inside the web view
      onAuxClick={(e) => e.preventDefault()}
    >
      {children}
    </a>
  );
}

/** A remote image is fetched only after the user asks for it: loading it would tell its host who reads. */
export function MarkdownImage({ src, alt }: { src?: string; alt?: string }) {
  const [shown, setShown] = useState(false);
  const address = src ? webAddress(src) : null;
  const label = alt?.trim() || '';
  if (!address) return label ? <span>{label}</span> : null;
  if (shown) return <img src={address} alt={label} referrerPolicy="no-referrer" loading="lazy" />;
  const host = new URL(address).host;
  const title = translate('markdown.image.load', { host });
  return (
    <ButtonBase
      className="md-image-placeholder"
      onClick={() => setShown(true)}
      title={title}
      aria-label={label ? `${label} — ${title}` : title}
      sx={{
        display: 'inline-flex',
        gap: 0.75,
        alignItems: 'center',
        px: 1,
        py: 0.25,
        border: 1,
        borderStyle: 'dashed',
        borderColor: 'divider',
        borderRadius: 1,
        fontSize: '0.875em',
        color: 'text.secondary',
        verticalAlign: 'middle',
        '&:hover': { bgcolor: 'action.hover' },
      }}
    >
      <span aria-hidden>🖼</span>
      <span>{label || host}</span>
      <Box component="span" sx={{ color: 'primary.main' }}>{translate('markdown.image.show')}</Box>
    </ButtonBase>
  );
}

function taskBox(onToggleTask: MarkdownViewProps['onToggleTask']) {
  return function TaskInput(props: { node?: HastElement; type?: string; checked?: boolean }) {
    // Only checkboxes exist in GitHub Markdown; any other input is dropped.
    if (props.type !== 'checkbox') return null;
    const index = Number(props.node?.properties?.[TASK_INDEX] ?? -1);
    if (!onToggleTask || index < 0) return <input type="checkbox" checked={!!props.checked} disabled readOnly />;
    return (
      <input
        type="checkbox"
        checked={!!props.checked}
        aria-label={`task ${index + 1}`}
        style={{ cursor: 'pointer' }}
        onChange={() => onToggleTask(index)}
      />
    );
  };
}

export default function MarkdownImpl({ text, dense, onToggleTask }: MarkdownViewProps) {
  const components: Components = {
    a: ({ href, children }) => <MarkdownLink href={href}>{children}</MarkdownLink>,
    img: ({ src, alt }) => <MarkdownImage src={typeof src === 'string' ? src : undefined} alt={alt} />,
    input: taskBox(onToggleTask),
  };
  return (
    <Box
      className="markdown"
      sx={{
        fontSize: dense ? MARKDOWN_SIZE.dense : MARKDOWN_SIZE.regular,
        lineHeight: dense ? 1.5 : 1.6,
        color: dense ? 'text.secondary' : 'text.primary',
        overflowWrap: 'anywhere',
        '& > :first-child': { mt: 0 },
        '& > :last-child': { mb: 0 },
        '& p': { my: dense ? 0.5 : 1 },
        '& h1, & h2, & h3, & h4, & h5, & h6': { fontWeight: 700, lineHeight: 1.3, mt: 2, mb: 1 },
        '& h1': { fontSize: TYPE.display },
        '& h2': { fontSize: TYPE.title },
        '& h3, & h4, & h5, & h6': { fontSize: TYPE.emph },
        '& ul, & ol': { pl: 3, my: 1 },
        '& li.task-list-item': { listStyle: 'none' },
        '& li.task-list-item input': { mr: 0.75, ml: -2.25, verticalAlign: 'middle' },
        '& code': { fontFamily: MONO_STACK, fontSize: '0.875em', bgcolor: 'action.hover', borderRadius: 0.5, px: 0.5 },
        '& pre': { bgcolor: 'action.hover', borderRadius: 1, p: 1.25, overflowX: 'auto' },
        '& pre code': { bgcolor: 'transparent', p: 0 },
        '& blockquote': { m: 0, my: 1, pl: 1.5, borderLeft: 3, borderColor: 'text.secondary', color: 'text.secondary' },
        '& table': { display: 'block', overflowX: 'auto', borderCollapse: 'collapse', my: 1 },
        '& th, & td': { border: 1, borderColor: 'divider', px: 1, py: 0.5 },
        '& th': { fontWeight: 700 },
        '& img': { maxWidth: '100%' },
        '& a': { color: 'primary.main' },
        '& hr': { border: 0, borderTop: 1, borderColor: 'divider' },
      }}
    >
      <ReactMarkdown
        remarkPlugins={[remarkGfm]}
        rehypePlugins={[[numberTasks, { markers: taskMarkerLines(text) }]]}
        urlTransform={safeUrl}
        components={components}
      >
        {stripHtmlComments(text)}
      </ReactMarkdown>
    </Box>
  );
}
