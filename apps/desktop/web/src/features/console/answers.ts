// Reading what the console was given and what the back end answered.
import type { ForcePushReport, RecoveryPoint } from '../../api/records';

/** The typed arguments as a JSON object, or null when they are not one. */
export function parseArgs(text: string): Record<string, unknown> | null {
  try {
    const parsed: unknown = JSON.parse(text || '{}');
    if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
    return parsed as Record<string, unknown>;
  } catch {
    return null;
  }
}

const isRecoveryPoint = (v: unknown): v is RecoveryPoint =>
  v !== null && typeof v === 'object' && typeof (v as RecoveryPoint).label === 'string' && 'action' in v;

/** The recovery point of an answer: the answer itself, or one element of a tuple answer (pull, rebase). */
export function recoveryPointIn(answer: unknown): RecoveryPoint | null {
  if (Array.isArray(answer)) return answer.find(isRecoveryPoint) ?? null;
  return isRecoveryPoint(answer) ? answer : null;
}

export const isForcePushReport = (v: unknown): v is ForcePushReport =>
  v !== null && typeof v === 'object' && 'previousOid' in v && 'newOid' in v;
