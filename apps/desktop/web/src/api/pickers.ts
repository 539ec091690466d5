// Native open dialogs through the desktop shell.
import { translate } from '../i18n/i18n';
import { desktopShell } from './ipc';

const single = (result: string | string[] | null): string | null => (typeof result === 'string' ? result : null);

export async function pickFolder(options: { title?: string; defaultPath?: string } = {}): Promise<string | null> {
  return single(
    await desktopShell().shell('dialog:open', {
      directory: true,
      multiple: false,
      title: options.title ?? translate('welcome.pickTitle'),
      defaultPath: options.defaultPath,
    }),
  );
}

export async function pickFile(defaultPath?: string): Promise<string | null> {
  return single(
    await desktopShell().shell('dialog:open', {
      directory: false,
      multiple: false,
      defaultPath,
      title: translate('blame.pickTitle'),
    }),
  );
}

export async function pickSshKey(): Promise<string | null> {
  const shell = desktopShell();
  let defaultPath: string | undefined;
  try {
    defaultPath = `${(await shell.shell('path:home')).replace(/[/\\]+$/, '')}/.ssh`;
  } catch {
    defaultPath = undefined;
  }
  return single(
    await shell.shell('dialog:open', { directory: false, multiple: false, defaultPath, title: translate('ssh.pickTitle') }),
  );
}
