// Storage keys of remembered layout and choices, each with its default and validation.
import { booleanCodec, numberRangeCodec, parseJsonObject, readStored, writeStored, type Codec } from './storage';

export const LOCALE_KEY = 'tarnvik.locale';
export const THEME_KEY = 'quenlith:mui-theme';

export const PANE_WIDTHS = {
  drawer: { key: 'tarnvik.drawerWidth', fallback: 244, codec: numberRangeCodec(200, 620) },
  staging: { key: 'tarnvik.stagingWidth', fallback: 320, codec: numberRangeCodec(260, 680) },
  compareTree: { key: 'tarnvik.compareTreeWidth', fallback: 340, codec: numberRangeCodec(200, 640) },
} as const;

export const TOGGLES = {
  localBranchesExpanded: { key: 'tarnvik.localBranchesExpanded', fallback: true },
  remotesExpanded: { key: 'tarnvik.remotesExpanded', fallback: false },
  tagsExpanded: { key: 'tarnvik.tagsExpanded', fallback: false },
  drawerPulls: { key: 'tarnvik.drawer.pulls', fallback: false },
} as const;

export interface GraphColumns {
  lanes: number;
  sha: number;
  author: number;
  date: number;
}

export const GRAPH_COLUMNS_KEY = 'tarnvik.graphColumns';
export const DEFAULT_GRAPH_COLUMNS: Readonly<GraphColumns> = Object.freeze({ lanes: 200, sha: 54, author: 96, date: 44 });

const clamp = (v: number, lo: number, hi: number) => Math.round(Math.min(hi, Math.max(lo, v)));
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export const graphColumnsCodec: Codec<GraphColumns> = {
  parse(text) {
    const o = parseJsonObject(text);
    if (!o || !finite(o.sha) || !finite(o.author) || !finite(o.date)) return undefined;
    return {
      lanes: finite(o.lanes) ? clamp(o.lanes, 48, 640) : DEFAULT_GRAPH_COLUMNS.lanes,
      sha: clamp(o.sha, 44, 320),
      author: clamp(o.author, 44, 320),
      date: clamp(o.date, 44, 52),
    };
  },
  format: (value) => JSON.stringify(value),
};

export type CompareFileView = 'files' | 'tree';
export const COMPARE_FILE_VIEW_KEY = 'tarnvik.compareFileView';
export const compareFileViewCodec: Codec<CompareFileView> = {
  parse: (text) => (text === 'tree' ? 'tree' : 'files'),
  format: (value) => value,
};

export const branchTreeKey = (repoPath: string) => `tarnvik.branchTree.${repoPath}`;
export const stringListCodec: Codec<string[]> = {
  parse(text) {
    try {
      const v: unknown = JSON.parse(text);
      return Array.isArray(v) && v.every((x) => typeof x === 'string') ? (v as string[]) : undefined;
    } catch {
      return undefined;
    }
  },
  format: (value) => JSON.stringify(value),
};

/** Objects keyed by text (pull-request bases, reviewer frequencies): anything else reads as {}. */
export const objectCodec: Codec<Record<string, unknown>> = {
  parse: (text) => parseJsonObject(text) ?? {},
  format: (value) => JSON.stringify(value),
};
export const PR_BASE_KEY = 'tarnvik.prBase';
export const REVIEWER_FREQ_KEY = 'tarnvik.reviewerFreq';
export const prBaseEntry = (repoPath: string, head: string) => `${repoPath}\u0000${head}`;

export function readCodec<T>(key: string, fallback: T, codec: Codec<T>): T {
  return readStored(key, fallback, (text) => codec.parse(text));
}

export function writeCodec<T>(key: string, value: T, codec: Codec<T>): void {
  writeStored(key, codec.format(value));
}

export function readToggle(key: string, fallback: boolean): boolean {
  return readCodec(key, fallback, booleanCodec);
}
