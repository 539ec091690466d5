/** An id for one clone or AI review run: time in base 36, a hyphen, random base-36 digits. */
export function makeRunId(now: number = Date.now(), random: number = Math.random()): string {
  return `${now.toString(36)}-${random.toString(36).replace(/^0?\./, '')}`;
}
