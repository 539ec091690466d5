// The open repository's state on its hosting service, as the rest of the window reads it: open pull
// requests by head branch, head branches of merged pull requests, and the service's branches.
import type { ForgeBranch, PullPage, PullRequest } from '../../api/records';

/** Merged pull requests scanned for their head branches: five pages of 100, newest first. */
export const MERGED_SCAN_PAGES = 5;
export const MERGED_SCAN_PER_PAGE = 100;

const isMerged = (p: PullRequest) => p.state === 'merged' || p.merged === true;
/** An answer without a list of items is not a page: it counts as that page's failure. */
const isPage = (p: unknown): p is PullPage => typeof p === 'object' && p !== null && Array.isArray((p as PullPage).items);

/**
 * Collects the head branches of merged pull requests. Page 1 first; when it has more, pages 2 to 5 are
 * asked at once and each adds its heads as it arrives. The set is published after every page. A failure
 * of page 1 (or an answer that is not a page) ends the scan with nothing published; later pages' failures
 * are ignored. `live` turning false (the repository changed) stops every publication.
 */
export async function scanMergedHeads(
  listPage: (page: number) => Promise<PullPage>,
  publish: (heads: ReadonlySet<string>) => void,
  live: () => boolean,
): Promise<void> {
  const heads = new Set<string>();
  const add = (page: PullPage) => {
    for (const p of page.items) if (isMerged(p) && p.headBranch) heads.add(p.headBranch);
    publish(new Set(heads));
  };
  let first: PullPage;
  try {
    first = await listPage(1);
  } catch {
    return;
  }
  if (!live() || !isPage(first)) return;
  add(first);
  if (!first.hasMore) return;
  const rest: Promise<void>[] = [];
  for (let n = 2; n <= MERGED_SCAN_PAGES; n++) {
    rest.push(
      listPage(n).then(
        (page) => {
          if (live() && isPage(page)) add(page);
        },
        () => undefined,
      ),
    );
  }
  await Promise.all(rest);
}

/** The first open pull request headed by the branch. */
export function pullForBranch(openPulls: readonly PullRequest[], branch: string): PullRequest | null {
  return openPulls.find((p) => p.headBranch === branch) ?? null;
}

export type ForgeBranchStat = ForgeBranch & { ahead: number; behind: number };

/** The service's branches by name (an absent count reads 0); the first of a repeated name wins. */
export function branchStats(branches: readonly ForgeBranch[]): Map<string, ForgeBranchStat> {
  const out = new Map<string, ForgeBranchStat>();
  for (const b of branches) if (!out.has(b.name)) out.set(b.name, { ...b, ahead: b.ahead ?? 0, behind: b.behind ?? 0 });
  return out;
}
