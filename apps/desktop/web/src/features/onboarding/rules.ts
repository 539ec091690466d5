// The first-run dialog's identity rule, apart from React.

export interface Identity {
  name: string;
  email: string;
}

/**
 * The pair to send, or null when there is nothing to write: the same pair this dialog already wrote,
 * or a blank name or email (finishing before the stored identity was read must never blank it).
 */
export function identityToWrite(name: string, email: string, written: Identity | null): Identity | null {
  const pair = { name: name.trim(), email: email.trim() };
  if (!pair.name || !pair.email) return null;
  if (written && written.name === pair.name && written.email === pair.email) return null;
  return pair;
}
