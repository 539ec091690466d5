// The lanes' edges and commit nodes painted on one canvas the height of the rows in range: scrolling
// repaints it instead of updating a screen of SVG elements per frame, which the browser styles, lays
// out and keeps in its own heap. Folded-run toggles, run-end markers and the edges' hit areas stay
// elements (they take the pointer, the keyboard and titles) and are drawn above it.
import { laneX, rowY, traceEdge, type DensityMetrics } from './rules';

export interface LaneEdge {
  fromLane: number;
  toLane: number;
  childRow: number;
  parentRow: number;
  color: string;
  /** Drawn heavier (a hovered branch's edge); others fade while a branch is hovered. */
  hi: boolean;
}

export type NodeKind = 'commit' | 'merge' | 'root';

export interface LaneNode {
  lane: number;
  row: number;
  kind: NodeKind;
  color: string;
  /** Faded: a search is on and this commit does not match. */
  dim: boolean;
  ring: 'selected' | 'hovered' | null;
}

export interface LaneScene {
  /** The band of the list drawn, in CSS pixels from the list's top. */
  top: number;
  height: number;
  width: number;
  rowHeight: number;
  m: DensityMetrics;
  paper: string;
  /** A branch is hovered: its edges are drawn heavier, the others fade. */
  highlighting: boolean;
  edges: LaneEdge[];
  nodes: LaneNode[];
}

// the faded nodes, drawn apart and laid over at their opacity, as a faded group of shapes looks
let fadedLayer: HTMLCanvasElement | null = null;

function circle(ctx: CanvasRenderingContext2D, x: number, y: number, r: number) {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, 2 * Math.PI);
}

function fill(ctx: CanvasRenderingContext2D, color: string, alpha = 1) {
  ctx.globalAlpha = alpha;
  ctx.fillStyle = color;
  ctx.fill();
}

function stroke(ctx: CanvasRenderingContext2D, color: string, width: number, alpha = 1) {
  ctx.globalAlpha = alpha;
  ctx.strokeStyle = color;
  ctx.lineWidth = width;
  ctx.stroke();
}

/** One node as the SVG drawing had it: a root's tail, then the dot with its halo, or the halo and the node. */
function drawNode(ctx: CanvasRenderingContext2D, n: LaneNode, s: LaneScene) {
  const x = laneX(n.lane);
  const y = rowY(n.row, s.rowHeight);
  const r = s.m.nodeRadius;
  const { paper } = s;
  const ringWidth = n.ring === 'selected' ? 1.5 : 1;
  const ringAlpha = n.ring === 'selected' ? 0.9 : 0.4;
  if (n.kind === 'root') {
    ctx.beginPath();
    ctx.moveTo(x, y + r);
    ctx.lineTo(x, y + r + 7);
    stroke(ctx, n.color, 1.75, 0.45);
    circle(ctx, x, y + r + 9.5, 1.6);
    fill(ctx, n.color, 0.55);
  }
  if (n.kind === 'commit') {
    // a plain commit's paper-coloured stroke is the halo that parts it from the edges
    circle(ctx, x, y, r + 1);
    fill(ctx, n.color);
    stroke(ctx, paper, 2);
    if (n.ring) {
      circle(ctx, x, y, r + 2);
      stroke(ctx, n.color, ringWidth, ringAlpha);
    }
    return;
  }
  circle(ctx, x, y, r + 2);
  fill(ctx, paper);
  if (n.ring) stroke(ctx, n.color, ringWidth, ringAlpha);
  if (n.kind === 'root') {
    circle(ctx, x, y, r + 0.5);
    fill(ctx, paper);
    stroke(ctx, n.color, 1.75);
    circle(ctx, x, y, 1.9);
    fill(ctx, n.color);
  } else {
    circle(ctx, x, y, r);
    fill(ctx, paper);
    stroke(ctx, n.color, 2);
  }
}

/** Sizes the canvas for the scene (device pixels, so lines stay sharp) and paints it. */
export function paintLanes(canvas: HTMLCanvasElement, s: LaneScene) {
  const ratio = window.devicePixelRatio || 1;
  const w = Math.max(1, Math.round(s.width * ratio));
  const h = Math.max(1, Math.round(s.height * ratio));
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, w, h);
  const place = (c: CanvasRenderingContext2D) => {
    c.setTransform(ratio, 0, 0, ratio, 0, -s.top * ratio);
    c.lineCap = 'round';
  };
  place(ctx);
  for (const e of s.edges) {
    ctx.beginPath();
    traceEdge(ctx, e.fromLane, e.childRow, e.toLane, e.parentRow, s.rowHeight);
    stroke(ctx, e.color, e.hi ? 3.25 : 1.75, s.highlighting ? (e.hi ? 1 : 0.18) : 0.65);
  }
  let faded = 0;
  for (const n of s.nodes) {
    if (n.dim) faded++;
    else drawNode(ctx, n, s);
  }
  if (faded > 0) {
    fadedLayer ??= document.createElement('canvas');
    if (fadedLayer.width !== w) fadedLayer.width = w;
    if (fadedLayer.height !== h) fadedLayer.height = h;
    const layer = fadedLayer.getContext('2d');
    if (layer) {
      layer.setTransform(1, 0, 0, 1, 0, 0);
      layer.clearRect(0, 0, w, h);
      place(layer);
      for (const n of s.nodes) if (n.dim) drawNode(layer, n, s);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 0.25;
      ctx.drawImage(fadedLayer, 0, 0);
    }
  }
  ctx.globalAlpha = 1;
}
