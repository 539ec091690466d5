// The open repository's hosting state for the whole window (branch drawer, graph, push base check, palette).
import { useCallback, useEffect, useMemo, useState } from 'react';
import * as api from '../../api/operations';
import type { ForgeBranch, ForgeRepo, PullRequest } from '../../api/records';
import { branchStats, MERGED_SCAN_PER_PAGE, pullForBranch, scanMergedHeads } from './forgeState';

const NO_HEADS: ReadonlySet<string> = new Set();

export function useForgeState() {
  const [forgeRepo, setForgeRepo] = useState<ForgeRepo | null>(null);
  const [forgeBranches, setForgeBranches] = useState<ForgeBranch[]>([]);
  const [openPulls, setOpenPulls] = useState<PullRequest[]>([]);
  const [mergedForgeBranches, setMerged] = useState<ReadonlySet<string>>(NO_HEADS);
  const [pullsNonce, setPullsNonce] = useState(0);

  useEffect(() => {
    if (!forgeRepo) {
      setOpenPulls([]);
      setMerged(NO_HEADS);
      return;
    }
    let live = true;
    api.forgeListPulls(forgeRepo).then(
      (items) => live && setOpenPulls((items ?? []).filter((p) => p.state === 'open')),
      () => live && setOpenPulls([]),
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
    setForgeBranches([]);
    if (!forgeRepo) return;
    let live = true;
    api.forgeListBranches(forgeRepo).then(
      (b) => live && setForgeBranches(b ?? []),
      () => live && setForgeBranches([]),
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
    setForgeBranches([]);
    setOpenPulls([]);
    setMerged(NO_HEADS);
  }, []);

  return useMemo(
    () => ({ forgeRepo, setForgeRepo, forgeBranches, forgeBranchStats, openPulls, mergedForgeBranches, prForBranch, prBaseForBranch, setPullsNonce, resetForge }),
    [forgeRepo, forgeBranches, forgeBranchStats, openPulls, mergedForgeBranches, prForBranch, prBaseForBranch, resetForge],
  );
}

export type ForgeState = ReturnType<typeof useForgeState>;
