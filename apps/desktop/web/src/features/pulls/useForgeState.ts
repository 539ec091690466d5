// The open repository's hosting state for the whole window (branch drawer, graph, push base check, palette).
import { useCallback, useEffect, useMemo, useState } from 'react';
import * as api from '../../api/operations';
import type { ForgeBranch, ForgeRepo, PullRequest } from '../../api/records';
import { branchStats, MERGED_SCAN_PER_PAGE, pullForBranch, scanMergedHeads } from './forgeState';

// Resets put back these very values: a reset of an already empty state then renders nothing (the one at
// opening would otherwise render the whole window again right after its first render).
const NO_HEADS: ReadonlySet<string> = new Set();
const NO_BRANCHES: ForgeBranch[] = [];
const NO_PULLS: PullRequest[] = [];

export function useForgeState() {
  const [forgeRepo, setForgeRepo] = useState<ForgeRepo | null>(null);
  const [forgeBranches, setForgeBranches] = useState<ForgeBranch[]>(NO_BRANCHES);
  const [openPulls, setOpenPulls] = useState<PullRequest[]>(NO_PULLS);
  const [mergedForgeBranches, setMerged] = useState<ReadonlySet<string>>(NO_HEADS);
  const [pullsNonce, setPullsNonce] = useState(0);

  useEffect(() => {
    if (!forgeRepo) {
      setOpenPulls(NO_PULLS);
      setMerged(NO_HEADS);
      return;
    }
    let live = true;
    api.forgeListPulls(forgeRepo).then(
      (items) => {
        if (!live) return;
        // an empty answer keeps the constant empty list, so the views reading it have nothing to redo
        const open = (items ?? []).filter((p) => p.state === 'open');
        setOpenPulls(open.length ? open : NO_PULLS);
      },
      () => live && setOpenPulls(NO_PULLS),
    );
    void scanMergedHeads(
      (page) => api.forgeListPullsPage(forgeRepo, { state: 'all', sort: 'updated', direction: 'desc', page, perPage: MERGED_SCAN_PER_PAGE, search: null }),
      (heads) => setMerged(heads),
      () => live,
    );
    return () => {
      live = false;
    };
  }, [forgeRepo, pullsNonce]);

  useEffect(() => {
    setForgeBranches(NO_BRANCHES);
    if (!forgeRepo) return;
    let live = true;
    api.forgeListBranches(forgeRepo).then(
      (b) => live && setForgeBranches(b?.length ? b : NO_BRANCHES),
      () => live && setForgeBranches(NO_BRANCHES),
    );
    return () => {
      live = false;
    };
  }, [forgeRepo]);

  const forgeBranchStats = useMemo(() => branchStats(forgeBranches), [forgeBranches]);
  const prForBranch = useCallback((branch: string) => pullForBranch(openPulls, branch)?.number ?? null, [openPulls]);
  const prBaseForBranch = useCallback((branch: string) => pullForBranch(openPulls, branch)?.baseBranch ?? null, [openPulls]);
  const resetForge = useCallback(() => {
    setForgeRepo(null);
    setForgeBranches(NO_BRANCHES);
    setOpenPulls(NO_PULLS);
    setMerged(NO_HEADS);
  }, []);

  return useMemo(
    () => ({ forgeRepo, setForgeRepo, forgeBranchStats, openPulls, mergedForgeBranches, prForBranch, prBaseForBranch, setPullsNonce, resetForge }),
    [forgeRepo, forgeBranchStats, openPulls, mergedForgeBranches, prForBranch, prBaseForBranch, resetForge],
  );
}

export type ForgeState = ReturnType<typeof useForgeState>;
