// Pure rules of pull-request mode: list paging, derived state of one pull request, task boxes, label colours,
// the new-pull-request form (template merging, reviewer order, remembered base) and the review's progress.
import type {
  ForgeCheck,
  ForgeMember,
  PullConversation,
  PullRequest,
  ReviewDraft,
  ReviewResult,
} from '../../api/records';
import { translate } from '../../i18n/i18n';
import { objectCodec, PR_BASE_KEY, prBaseEntry, readCodec, REVIEWER_FREQ_KEY, writeCodec } from '../../settings/keys';
import { TASK_MARKER } from '../../ui/Markdown';

// ---- list -----------------------------------------------------------------------------------------

export type PullSort = 'created' | 'updated';
export type SortDirection = 'asc' | 'desc';

/** The same column flips the direction; another column sorts descending. */
export function toggleSort(
  current: { sort: PullSort; direction: SortDirection },
  column: PullSort,
): { sort: PullSort; direction: SortDirection } {
  if (current.sort === column) return { sort: column, direction: current.direction === 'desc' ? 'asc' : 'desc' };
  return { sort: column, direction: 'desc' };
}

export function pageRange(page: number, perPage: number, count: number): { from: number; to: number } {
  const start = (page - 1) * perPage;
  return { from: count === 0 ? 0 : start + 1, to: start + count };
}

export type PullStateKind = 'merged' | 'draft' | 'open' | 'closed';

export function pullStateKind(pr: Pick<PullRequest, 'merged' | 'draft' | 'state'>): PullStateKind {
  if (pr.merged || pr.state === 'merged') return 'merged';
  if (pr.draft) return 'draft';
  return pr.state === 'open' ? 'open' : 'closed';
}

/** Open and not merged: the only state whose pull request can still be changed. */
export function isOpen(pr: Pick<PullRequest, 'merged' | 'state'>): boolean {
  return pr.state === 'open' && !pr.merged;
}

// ---- one pull request -----------------------------------------------------------------------------

export function canMerge(pr: Pick<PullRequest, 'mergeability'>): boolean {
  return pr.mergeability === 'clean' || pr.mergeability === 'unknown';
}

/** Why the merge button is off, or null when it is on. */
export function mergeBlockedText(pr: Pick<PullRequest, 'mergeability' | 'mergeBlockers'>): string | null {
  if (canMerge(pr)) return null;
  if (pr.mergeBlockers.length) return pr.mergeBlockers.join(' · ');
  switch (pr.mergeability) {
    case 'blocked':
      return translate('pr.blocked.rules');
    case 'conflicts':
      return translate('pr.blocked.conflicts');
    case 'behind':
      return translate('pr.blocked.behind');
    case 'draft':
      return translate('pr.blocked.draft');
    default:
      return null;
  }
}

/** Authors whose latest approve-or-request-changes review approves; plain comments change nothing. */
export function approvals(conversation: Pick<PullConversation, 'reviews'>): number {
  const latest = new Map<string, string>();
  const ordered = [...conversation.reviews].sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  for (const r of ordered) if (r.state === 'approve' || r.state === 'request_changes') latest.set(r.author, r.state);
  return [...latest.values()].filter((s) => s === 'approve').length;
}

export type CheckKind = 'ok' | 'bad' | 'run' | 'idle';

export function checkKind(status: string): CheckKind {
  if (status === 'success') return 'ok';
  if (status === 'failure' || status === 'error') return 'bad';
  if (status === 'pending' || status === 'queued' || status === 'in_progress') return 'run';
  return 'idle';
}

export function checkSummary(checks: ForgeCheck[]): { total: number; ok: number; bad: number; run: number } {
  const s = { total: checks.length, ok: 0, bad: 0, run: 0 };
  for (const c of checks) {
    const k = checkKind(c.status);
    if (k !== 'idle') s[k]++;
  }
  return s;
}

export function rootComments(conversation: PullConversation | null) {
  return (conversation?.inlineComments ?? []).filter((c) => c.parentId === null);
}

export function unresolvedCount(conversation: PullConversation | null): number {
  return rootComments(conversation).filter((c) => !c.resolved).length;
}

export function commentsByFile(conversation: PullConversation | null): Map<string, number> {
  const m = new Map<string, number>();
  for (const c of rootComments(conversation)) m.set(c.file, (m.get(c.file) ?? 0) + 1);
  return m;
}

/** Files with any inline comment, replies included. */
export function commentedFiles(conversation: PullConversation | null): Set<string> {
  return new Set((conversation?.inlineComments ?? []).map((c) => c.file));
}

/** The status letter of a changed file in the list. */
export function statusLetter(status: string): { letter: string; tone: 'success' | 'error' | 'info' | 'warning' } {
  const letter =
    { added: 'A', modified: 'M', deleted: 'D', renamed: 'R', copied: 'C', typechange: 'T' }[status] ?? 'M';
  const tone = letter === 'A' ? 'success' : letter === 'D' ? 'error' : letter === 'R' ? 'info' : 'warning';
  return { letter, tone };
}

// ---- task boxes -----------------------------------------------------------------------------------

/** The n-th task box (counted from 0) flipped; other boxes stay. A box that does not exist changes nothing. */
export function toggleTaskMarker(text: string, n: number): string {
  if (n < 0) return text;
  let i = 0;
  return text.replace(new RegExp(TASK_MARKER.source, 'gm'), (match: string, mark: string) => {
    if (i++ !== n) return match;
    return match.slice(0, -2) + (mark === ' ' ? 'x' : ' ') + ']';
  });
}

/** The whole line of the n-th task box, or null when there are fewer boxes. */
export function taskLine(text: string, n: number): string | null {
  if (n < 0) return null;
  let i = 0;
  for (const m of text.matchAll(new RegExp(TASK_MARKER.source, 'gm'))) {
    if (i++ === n) {
      const end = text.indexOf('\n', m.index);
      return text.slice(m.index, end < 0 ? text.length : end).replace(/\r$/, '');
    }
  }
  return null;
}

/**
 * A toggle made on the description as it reads on the service now. The user clicked the box as the page showed
 * it; when that box's line now reads otherwise (moved, edited, or already ticked by someone else), writing
 * would change something the user has not seen, so the answer is "moved" and nothing is written.
 */
export function toggleOnCurrent(
  shown: string,
  current: string,
  n: number,
): { kind: 'write'; body: string } | { kind: 'moved' } | { kind: 'none' } {
  const wanted = taskLine(shown, n);
  if (wanted === null) return { kind: 'none' };
  if (taskLine(current, n) !== wanted) return { kind: 'moved' };
  return { kind: 'write', body: toggleTaskMarker(current, n) };
}

// ---- labels ---------------------------------------------------------------------------------------

/** "#rrggbb" for a valid 3- or 6-digit colour, else null. */
export function labelColour(color: string): string | null {
  return /^([0-9a-f]{3}|[0-9a-f]{6})$/i.test(color) ? `#${color}` : null;
}

/** Black or white text on the label's colour; black for an unreadable colour. */
export function labelTextColour(color: string): '#000' | '#fff' {
  if (!labelColour(color)) return '#000';
  const hex = color.length === 3 ? [...color].map((c) => c + c).join('') : color;
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return 0.299 * r + 0.587 * g + 0.114 * b > 150 ? '#000' : '#fff';
}

// ---- new pull request -----------------------------------------------------------------------------

const collator = () => new Intl.Collator(undefined);

/** The names plus an extra one, de-duplicated and sorted for people. */
export function branchOptions(names: string[], extra: string): string[] {
  const all = new Set(names);
  if (extra) all.add(extra);
  return [...all].sort(collator().compare);
}

export function memberLabel(m: ForgeMember): string {
  return m.name ? `${m.name} (${m.login})` : m.login;
}

/** Members the user requested most come first; ties in the order of their labels. */
export function orderMembers(members: ForgeMember[], freq: Record<string, number>): ForgeMember[] {
  const c = collator();
  return [...members].sort((a, b) => (freq[b.login] ?? 0) - (freq[a.login] ?? 0) || c.compare(memberLabel(a), memberLabel(b)));
}

export function readReviewerFreq(): Record<string, number> {
  const stored = readCodec(REVIEWER_FREQ_KEY, {}, objectCodec);
  const out: Record<string, number> = {};
  for (const [k, v] of Object.entries(stored)) if (typeof v === 'number' && Number.isFinite(v)) out[k] = v;
  return out;
}

/** Counts one more request of each login, read afresh so another window's counts are kept. */
export function bumpReviewerFreq(logins: string[]): Record<string, number> {
  const stored = readCodec(REVIEWER_FREQ_KEY, {}, objectCodec);
  for (const login of logins) {
    const v = stored[login];
    stored[login] = (typeof v === 'number' && Number.isFinite(v) ? v : 0) + 1;
  }
  writeCodec(REVIEWER_FREQ_KEY, stored, objectCodec);
  return readReviewerFreq();
}

export function rememberedBase(path: string, head: string): string | null {
  const v = readCodec(PR_BASE_KEY, {}, objectCodec)[prBaseEntry(path, head)];
  return typeof v === 'string' ? v : null;
}

export function rememberBase(path: string, head: string, base: string): void {
  const stored = readCodec(PR_BASE_KEY, {}, objectCodec);
  stored[prBaseEntry(path, head)] = base.trim();
  writeCodec(PR_BASE_KEY, stored, objectCodec);
}

/** The first candidate that is not blank and is not the head branch itself, else empty. */
export function pickBase(candidates: Array<string | null | undefined>, head: string): string {
  for (const c of candidates) if (c && c.trim() && c !== head) return c;
  return '';
}

export function createValid(title: string, head: string, base: string): boolean {
  const h = head.trim();
  const b = base.trim();
  return title.trim() !== '' && h !== '' && b !== '' && h !== b;
}

const HEADING = /^#{1,6}\s+(\S(?:.*\S)?)\s*$/;
const CHANGES_HEADING = /^#{1,6}\s+changes\b/i;
const TASK_LIST_LINE = /-\s*\[ ?[xX ]?\]/;
const SUMMARY_TITLE = /description|summary|overview|context|motivation|what.*(does|is|changed)/i;
const CHANGES_TITLE = /^changes\b|modifications|implementation|what.?s? ?changed/i;

/** The AI's description put into the matching sections of the repository's template. */
export function mergeTemplate(template: string, aiBody: string): string {
  if (!template.trim()) return aiBody;
  const aiLines = aiBody.split('\n');
  const split = aiLines.findIndex((l) => CHANGES_HEADING.test(l.trim()));
  let summary = aiBody.trim();
  let changes = '';
  if (split >= 0) {
    summary = aiLines.slice(0, split).join('\n').trim();
    changes = aiLines.slice(split + 1).join('\n').trim();
  }

  interface Section {
    heading: string | null;
    title: string;
    body: string[];
  }
  const sections: Section[] = [{ heading: null, title: '', body: [] }];
  for (const line of template.split('\n')) {
    const m = HEADING.exec(line);
    if (m) sections.push({ heading: line, title: m[1], body: [] });
    else sections[sections.length - 1].body.push(line);
  }

  let summaryPlaced = !summary;
  let changesPlaced = !changes;
  for (const s of sections) {
    if (s.heading === null || s.body.some((l) => TASK_LIST_LINE.test(l))) continue;
    if (SUMMARY_TITLE.test(s.title)) {
      if (!summaryPlaced) {
        s.body = ['', summary, ''];
        summaryPlaced = true;
      }
      continue;
    }
    if (CHANGES_TITLE.test(s.title) && !changesPlaced) {
      s.body = ['', changes, ''];
      changesPlaced = true;
    }
  }
  const merged = sections
    .flatMap((s) => (s.heading === null ? s.body : [s.heading, ...s.body]))
    .join('\n');

  const front: string[] = [];
  if (!summaryPlaced) front.push(summary);
  if (!changesPlaced) front.push(`## Changes\n${changes}`);
  const out = front.length ? `${front.join('\n\n')}\n\n${merged}` : merged;
  return `${out.replace(/\n{3,}/g, '\n\n').replace(/^\n+/, '').replace(/\s+$/, '')}\n`;
}

// ---- AI review ------------------------------------------------------------------------------------

export type ReviewPhase = 'reading' | 'analyzing' | 'verifying';
export const REVIEW_PHASES: ReviewPhase[] = ['reading', 'analyzing', 'verifying'];

const PHASE_MODEL: Record<ReviewPhase, { from: number; to: number; expected: number }> = {
  reading: { from: 0, to: 8, expected: 1500 },
  analyzing: { from: 8, to: 70, expected: 28000 },
  verifying: { from: 70, to: 96, expected: 16000 },
};

/** The bar's percentage: each phase eases towards its end and never passes 94 % of its span. */
export function reviewProgressValue(phase: string, sincePhaseStartMs: number): number {
  const m = PHASE_MODEL[phase as ReviewPhase] ?? PHASE_MODEL.reading;
  const t = Math.max(0, sincePhaseStartMs);
  return m.from + (m.to - m.from) * Math.min(1 - Math.exp(-t / m.expected), 0.94);
}

/** Whole minutes, a colon and two-digit seconds. */
export function formatElapsed(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

export function reviewIsClear(r: ReviewResult): boolean {
  return r.rawFindings === 0 || (r.verified && r.drafts.length === 0);
}

export function reviewDetailLine(r: ReviewResult): string {
  const parts = [translate('aiReview.done.files', { n: r.files })];
  if (r.omitted > 0) parts.push(translate('aiReview.done.omitted', { n: r.omitted }));
  if (r.verified) {
    if (r.dropped > 0) parts.push(translate('aiReview.done.dropped', { n: r.dropped }));
    if (r.unsure > 0) parts.push(translate('aiReview.done.unsure', { n: r.unsure }));
  } else if (r.rawFindings > 0) {
    parts.push(translate('aiReview.done.unverified'));
  }
  parts.push(formatElapsed(r.elapsedMs));
  return parts.join(' · ');
}

export function findingLocation(d: Pick<ReviewDraft, 'file' | 'line'>): string {
  if (d.file && d.line !== null) return `${d.file}:${d.line}`;
  return d.file ?? translate('aiReview.general');
}

/** How a finding is posted: a line comment inside the diff, else a review comment naming the place. */
export function findingPost(
  d: ReviewDraft,
  comment: string,
): { kind: 'line'; path: string; line: number; side: 'old' | 'new'; body: string } | { kind: 'review'; body: string } {
  if (d.file && d.line !== null && d.inDiff) {
    return { kind: 'line', path: d.file, line: d.line, side: d.side ?? 'new', body: comment };
  }
  if (d.file && d.line !== null) {
    let body = `**${d.file}:${d.line}**`;
    const anchor = d.anchorIndex !== null ? d.excerpt[d.anchorIndex] : undefined;
    if (anchor) body += `\n\`\`\`\n${anchor.content}\n\`\`\``;
    return { kind: 'review', body: `${body}\n\n${comment}` };
  }
  return { kind: 'review', body: comment };
}
