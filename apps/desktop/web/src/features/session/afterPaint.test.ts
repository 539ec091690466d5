import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AFTER_PAINT_LONGEST_MS, afterPaint } from './afterPaint';

// Frames are drawn only when the test says so.
let frames = new Map<number, () => void>();
let nextFrame = 1;
const drawFrame = () => {
  const due = [...frames.values()];
  frames = new Map();
  for (const f of due) f();
};

describe('afterPaint', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    frames = new Map();
    vi.stubGlobal('requestAnimationFrame', (f: () => void) => {
      frames.set(nextFrame, f);
      return nextFrame++;
    });
    vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('runs once, in a task after the second frame, not before', () => {
    const run = vi.fn();
    afterPaint(run);
    vi.advanceTimersByTime(0);
    drawFrame();
    vi.advanceTimersByTime(0);
    expect(run).not.toHaveBeenCalled();
    drawFrame();
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(0);
    expect(run).toHaveBeenCalledTimes(1);
    drawFrame();
    vi.advanceTimersByTime(AFTER_PAINT_LONGEST_MS * 2);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('runs without frames after the longest wait, and only once when the frames come later', () => {
    const run = vi.fn();
    afterPaint(run);
    vi.advanceTimersByTime(AFTER_PAINT_LONGEST_MS - 1);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
    drawFrame();
    drawFrame();
    vi.advanceTimersByTime(AFTER_PAINT_LONGEST_MS);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['before any frame', 0],
    ['between the frames', 1],
    ['after the frames, before the task', 2],
  ])('a cancel %s means it never runs', (_name, drawn) => {
    const run = vi.fn();
    const cancel = afterPaint(run);
    for (let i = 0; i < drawn; i++) drawFrame();
    cancel();
    drawFrame();
    drawFrame();
    vi.advanceTimersByTime(AFTER_PAINT_LONGEST_MS * 2);
    expect(run).not.toHaveBeenCalled();
  });
});
