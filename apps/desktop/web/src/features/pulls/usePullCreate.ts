// The new-pull-request form: head and base proposed (the base remembered per branch), the template as the
// description, an AI draft merged into the template's sections, reviewers ordered by use.
import { useEffect, useMemo, useRef, useState } from 'react';
import * as api from '../../api/operations';
import type { ForgeLabel, ForgeMember, ForgeRepo, PullRequest } from '../../api/records';
import {
  branchOptions,
  bumpReviewerFreq,
  createValid,
  mergeTemplate,
  orderMembers,
  pickBase,
  readReviewerFreq,
  rememberBase,
  rememberedBase,
} from './rules';
import type { ModeStatus } from './usePulls';

export interface PullCreateInputs {
  path: string;
  repo: ForgeRepo;
  connected: boolean | null;
  currentBranch: string | null;
  defaultBase: string;
  branches: string[];
  status: ModeStatus;
  loadList: () => void;
  onPullsChanged: () => void;
  openPr: (pr: PullRequest) => void;
}

export function usePullCreate({
  path,
  repo,
  connected,
  currentBranch,
  defaultBase,
  branches,
  status,
  loadList,
  onPullsChanged,
  openPr,
}: PullCreateInputs) {
  const [creating, setCreating] = useState(false);
  const [newTitle, setNewTitle] = useState('');
  const [newBody, setNewBody] = useState('');
  const [newHead, setNewHead] = useState(currentBranch ?? '');
  const [newBase, setNewBase] = useState(defaultBase);
  const [newDraft, setNewDraft] = useState(false);
  const [pushOffer, setPushOffer] = useState(false);
  const [aiBusy, setAiBusy] = useState(false);
  const [members, setMembers] = useState<ForgeMember[]>([]);
  const [reviewers, setReviewers] = useState<string[]>([]);
  const [reviewerFreq, setReviewerFreq] = useState<Record<string, number>>(() => readReviewerFreq());
  const [repoLabels, setRepoLabels] = useState<ForgeLabel[]>([]);
  const [labels, setLabels] = useState<string[]>([]);
  const generation = useRef(0);
  const baseRef = useRef(newBase);
  baseRef.current = newBase;
  const bodyRef = useRef(newBody);
  bodyRef.current = newBody;
  const { busy, setBusy, setError, fail } = status;

  const openCreate = (branch: string) => {
    const gen = ++generation.current;
    setNewHead(branch);
    const remembered = rememberedBase(path, branch);
    const base = pickBase([remembered, defaultBase], branch);
    setNewBase(base);
    baseRef.current = base;
    if (!remembered) {
      api
        .forkBase(path, branch)
        .then((answer) => {
          if (!answer || gen !== generation.current) return;
          const now = baseRef.current;
          if (now !== '' && now !== defaultBase) return;
          setNewBase(pickBase([answer, now], branch));
        })
        .catch(() => undefined);
    }
    setPushOffer(false);
    setNewDraft(false);
    setReviewers([]);
    setCreating(true);
  };

  useEffect(() => {
    if (!creating) return;
    let live = true;
    api
      .prTemplate(path)
      .then((t) => {
        if (live && t && !bodyRef.current.trim()) setNewBody(t);
      })
      .catch(() => undefined);
    if (connected) {
      api
        .forgeListMembers(repo)
        .then((m) => live && setMembers(m))
        .catch(() => live && setMembers([]));
      api
        .forgeListLabels(repo)
        .then((l) => live && setRepoLabels(l))
        .catch(() => live && setRepoLabels([]));
    }
    return () => {
      live = false;
    };
  }, [creating, connected, path, repo]);

  const headOptions = useMemo(() => branchOptions(branches, newHead), [branches, newHead]);
  const baseOptions = useMemo(() => branchOptions(branches, newBase), [branches, newBase]);
  const orderedMembers = useMemo(() => orderMembers(members, reviewerFreq), [members, reviewerFreq]);
  const valid = createValid(newTitle, newHead, newBase);

  const generateAi = async () => {
    const head = newHead.trim();
    const base = newBase.trim();
    if (!head || !base) return;
    setAiBusy(true);
    try {
      const draft = await api.aiGeneratePr(path, base, head);
      setNewTitle(draft.title);
      setNewBody((body) => (body.trim() ? mergeTemplate(body, draft.body) : draft.body));
    } catch (e) {
      fail(e);
    } finally {
      setAiBusy(false);
    }
  };

  const toggle = (list: string[], item: string) => (list.includes(item) ? list.filter((x) => x !== item) : [...list, item]);

  const create = async () => {
    const head = newHead.trim();
    const base = newBase.trim();
    const pr = await api.forgeCreatePull(repo, {
      title: newTitle.trim(),
      body: newBody,
      base,
      head,
      draft: newDraft,
      reviewers,
      labels,
    });
    if (reviewers.length) setReviewerFreq(bumpReviewerFreq(reviewers));
    rememberBase(path, head, base);
    setCreating(false);
    setNewTitle('');
    setNewBody('');
    setNewDraft(false);
    setReviewers([]);
    setLabels([]);
    setPushOffer(false);
    loadList();
    onPullsChanged();
    openPr(pr);
  };

  const createPr = async () => {
    if (!valid || busy) return;
    setBusy(true);
    setError(null);
    setPushOffer(false);
    try {
      await create();
    } catch (e) {
      fail(e);
      setPushOffer(true);
    } finally {
      setBusy(false);
    }
  };

  const pushAndCreate = async () => {
    if (!valid || busy) return;
    setBusy(true);
    try {
      await api.pushBranch(path, newHead.trim());
      await create();
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  };

  return {
    creating,
    setCreating,
    openCreate,
    newTitle,
    setNewTitle,
    newBody,
    setNewBody,
    newHead,
    setNewHead,
    newBase,
    setNewBase,
    newDraft,
    setNewDraft,
    headOptions,
    baseOptions,
    aiBusy,
    generateAi,
    members: orderedMembers,
    reviewers,
    reviewerFreq,
    toggleReviewer: (login: string) => setReviewers((r) => toggle(r, login)),
    repoLabels,
    labels,
    toggleLabel: (name: string) => setLabels((l) => toggle(l, name)),
    createValid: valid,
    createPr,
    pushOffer,
    pushAndCreate,
  };
}
