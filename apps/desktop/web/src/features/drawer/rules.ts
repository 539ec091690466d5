// Pure rules of the branch drawer: folder trees from ref names (trunk leaves first), the branch filter,
// the rows a tree shows, the remembered open folders, a branch's status chips and its context menu.
import type { RepoRef } from '../../api/records';
import { trunkRank } from '../actions/rules';
import { shortRefName } from '../graph/rules';

export interface TreeLeaf {
  kind: 'leaf';
  ref: RepoRef;
  /** short name of the ref (without refs/heads/, refs/remotes/ or refs/tags/) */
  name: string;
  /** last "/"-component */
  label: string;
}
export interface TreeFolder {
  kind: 'folder';
  name: string;
  path: string;
  count: number;
  children: TreeNode[];
}
export type TreeNode = TreeLeaf | TreeFolder;

const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });

function sortLevel(nodes: TreeNode[]): TreeNode[] {
  const trunks: TreeLeaf[] = [];
  const folders: TreeFolder[] = [];
  const others: TreeLeaf[] = [];
  for (const n of nodes) {
    if (n.kind === 'folder') folders.push(n);
    else if (trunkRank(n.label) !== undefined) trunks.push(n);
    else others.push(n);
  }
  trunks.sort((a, b) => trunkRank(a.label)! - trunkRank(b.label)! || collator.compare(a.label, b.label));
  folders.sort((a, b) => collator.compare(a.name, b.name));
  others.sort((a, b) => collator.compare(a.label, b.label) || collator.compare(a.name, b.name));
  for (const f of folders) f.children = sortLevel(f.children);
  return [...trunks, ...folders, ...others];
}

/** Folder tree of refs by their short names: every component but the last makes a folder. */
export function buildTree(refs: readonly RepoRef[]): TreeNode[] {
  const root: TreeNode[] = [];
  const folders = new Map<string, TreeFolder>();
  for (const ref of refs) {
    const name = shortRefName(ref.name);
    const parts = name.split('/');
    let level = root;
    const chain: TreeFolder[] = [];
    for (let i = 0; i < parts.length - 1; i++) {
      const path = parts.slice(0, i + 1).join('/');
      let f = folders.get(path);
      if (!f) {
        f = { kind: 'folder', name: parts[i], path, count: 0, children: [] };
        folders.set(path, f);
        level.push(f);
      }
      chain.push(f);
      level = f.children;
    }
    for (const f of chain) f.count++;
    level.push({ kind: 'leaf', ref, name, label: parts[parts.length - 1] });
  }
  return sortLevel(root);
}

/** Keeps leaves whose short name contains the text (trimmed, lower-cased) and the folders above them. */
export function filterTree(nodes: readonly TreeNode[], text: string): TreeNode[] {
  const q = text.trim().toLowerCase();
  if (!q) return nodes as TreeNode[];
  const out: TreeNode[] = [];
  for (const n of nodes) {
    if (n.kind === 'leaf') {
      if (n.name.toLowerCase().includes(q)) out.push(n);
      continue;
    }
    const children = filterTree(n.children, q);
    if (children.length === 0) continue;
    out.push({ ...n, children, count: countLeaves(children) });
  }
  return out;
}

function countLeaves(nodes: readonly TreeNode[]): number {
  let c = 0;
  for (const n of nodes) c += n.kind === 'leaf' ? 1 : countLeaves(n.children);
  return c;
}

export interface TreeRow {
  node: TreeNode;
  depth: number;
  open: boolean;
}

/** The rows a tree shows: folders, and the children of open folders (every folder when allOpen). */
export function visibleRows(nodes: readonly TreeNode[], expanded: ReadonlySet<string>, allOpen = false, depth = 0, out: TreeRow[] = []): TreeRow[] {
  for (const node of nodes) {
    const open = node.kind === 'folder' && (allOpen || expanded.has(node.path));
    out.push({ node, depth, open });
    if (node.kind === 'folder' && open) visibleRows(node.children, expanded, allOpen, depth + 1, out);
  }
  return out;
}

/** Above this many visible rows a tree is drawn through the virtual list. */
export const NESTED_LIMIT = 300;

/** Open folders when nothing usable is stored: the folders leading to the current branch. */
export function foldersOf(branch: string | null): string[] {
  if (!branch) return [];
  const parts = branch.split('/');
  const out: string[] = [];
  for (let i = 1; i < parts.length; i++) out.push(parts.slice(0, i).join('/'));
  return out;
}

/** Stored open folders (a JSON array of strings), or the current branch's folders. */
export function readExpanded(stored: string | null, current: string | null): string[] {
  if (stored !== null) {
    try {
      const v: unknown = JSON.parse(stored);
      if (Array.isArray(v) && v.every((x) => typeof x === 'string')) return v;
    } catch {
      // falls back below
    }
  }
  return foldersOf(current);
}

/** The branch name a remote branch checks out as: its short name without the remote. */
export function remoteLocalName(shortName: string): string {
  const i = shortName.indexOf('/');
  return i < 0 ? '' : shortName.slice(i + 1);
}

export const isTrunkLabel = (label: string) => trunkRank(label) !== undefined;

export type Chip =
  | { kind: 'merged' }
  | { kind: 'pr'; number: number }
  | { kind: 'new' }
  | { kind: 'gone'; upstream: string }
  | { kind: 'push'; n: number; upstream: string; clickable: boolean }
  | { kind: 'pull'; n: number; upstream: string; clickable: boolean; diverged: boolean }
  | { kind: 'upToDate'; upstream: string };

export interface ChipContext {
  current: boolean;
  busy: boolean;
  /** the hosting service reports the branch merged */
  forgeMerged: boolean;
  pr: number | null;
  canPush: boolean;
  canPull: boolean;
}

/** Status chips of a local branch, in drawing order. */
export function branchChips(ref: RepoRef, label: string, c: ChipContext): Chip[] {
  const trunk = isTrunkLabel(label);
  if (c.forgeMerged && !trunk) return [{ kind: 'merged' }];
  const chips: Chip[] = [];
  if (c.pr !== null) chips.push({ kind: 'pr', number: c.pr });
  if (!ref.upstream) {
    if (c.pr !== null) return chips;
    return [ref.merged && !trunk ? { kind: 'merged' } : { kind: 'new' }];
  }
  const upstream = shortRefName(ref.upstream);
  const ahead = ref.ahead ?? 0;
  const behind = ref.behind ?? 0;
  if (ref.upstreamGone) chips.push({ kind: 'gone', upstream });
  if (ahead > 0) chips.push({ kind: 'push', n: ahead, upstream, clickable: c.canPush && !c.busy });
  if (behind > 0) {
    const diverged = !c.current && ahead > 0;
    chips.push({ kind: 'pull', n: behind, upstream, diverged, clickable: !diverged && c.canPull && !c.busy });
  }
  if (!ref.upstreamGone && c.pr === null && ahead === 0 && behind === 0) chips.push({ kind: 'upToDate', upstream });
  return chips;
}

export type MenuItemId =
  | 'publish' | 'push' | 'pull' | 'checkout' | 'mergeIntoCurrent' | 'mergeCurrentInto'
  | 'openPr' | 'createPr' | 'compare' | 'forcePush' | 'undoCommits' | 'copyName' | 'rename' | 'delete';

export interface MenuContext {
  current: string | null;
  has: Partial<Record<'push' | 'pull' | 'createPr' | 'compare' | 'forcePush' | 'undoCommits' | 'rename', boolean>>;
  pr: number | null;
}

/** The branch context menu as groups of items, in order; a group never comes out empty. */
export function branchMenu(ref: RepoRef, name: string, c: MenuContext): MenuItemId[][] {
  const isCurrent = name === c.current;
  const ahead = ref.ahead ?? 0;
  const behind = ref.behind ?? 0;
  const groups: MenuItemId[][] = [];
  const sync: MenuItemId[] = [];
  if (c.has.push && !ref.upstream) sync.push('publish');
  else if (c.has.push && ahead > 0) sync.push('push');
  if (c.has.pull && ref.upstream && behind > 0 && (isCurrent || ahead === 0)) sync.push('pull');
  groups.push(sync);
  const nav: MenuItemId[] = [];
  if (!isCurrent) {
    nav.push('checkout');
    if (c.current) nav.push('mergeIntoCurrent', 'mergeCurrentInto');
  }
  groups.push(nav);
  if (c.has.createPr) groups.push([c.pr !== null ? 'openPr' : 'createPr']);
  if (c.has.compare) groups.push(['compare']);
  if (isCurrent && ref.upstream && c.has.forcePush) groups.push(['forcePush']);
  if (isCurrent && c.has.undoCommits) groups.push(['undoCommits']);
  groups.push(c.has.rename ? ['copyName', 'rename', 'delete'] : ['copyName', 'delete']);
  return groups.filter((g) => g.length > 0);
}
