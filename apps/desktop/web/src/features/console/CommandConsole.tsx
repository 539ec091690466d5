// A command typed by hand with its JSON arguments, and the back end's answer.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Card from '@mui/material/Card';
import CardContent from '@mui/material/CardContent';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { errorMessage } from '../../api/errors';
import { invokeCommand } from '../../api/ipc';
import { pickFolder, repoRoot } from '../../api/operations';
import type { ForcePushReport, RecoveryPoint } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { parseArgs, recoveryPointIn, isForcePushReport } from './answers';

export interface CommandConsoleProps {
  busy: boolean;
  busyRef: { current: boolean };
  setBusy: (busy: boolean) => void;
  fail: (error: unknown) => void;
  /** A command answered: its recovery point, its force-push report, or neither. */
  onAnswer: (path: string, answer: { point?: RecoveryPoint; report?: ForcePushReport }) => void;
  argsText: string;
  setArgsText: (text: string) => void;
}

export function CommandConsole({ busy, busyRef, setBusy, fail, onAnswer, argsText, setArgsText }: CommandConsoleProps) {
  const [command, setCommand] = useState('repo_status');
  const [result, setResult] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const run = async () => {
    if (busyRef.current) return;
    const args = parseArgs(argsText);
    if (!args) {
      setError(translate('cmd.console.badArgs'));
      return;
    }
    setError(null);
    setBusy(true);
    try {
      const answer = await invokeCommand(command.trim(), args);
      setResult(JSON.stringify(answer, null, 2) ?? 'null');
      const path = String(args.path ?? '');
      const point = recoveryPointIn(answer);
      if (point) onAnswer(path, { point });
      else if (isForcePushReport(answer)) onAnswer(path, { report: answer });
      else onAnswer(path, {});
    } catch (e) {
      setError(errorMessage(e));
      fail(e);
    } finally {
      setBusy(false);
    }
  };

  const openRepo = async () => {
    try {
      const folder = await pickFolder();
      if (!folder) return;
      setArgsText(JSON.stringify({ path: await repoRoot(folder) }));
    } catch (e) {
      fail(e);
    }
  };

  return (
    <Card sx={{ maxWidth: 900, mx: 'auto' }}>
      <CardContent sx={{ display: 'flex', flexDirection: 'column', gap: 2 }}>
        <Typography variant="h2">{translate('cmd.console.title')}</Typography>
        <Box sx={{ display: 'flex', gap: 1 }}>
          <Button variant="outlined" onClick={() => void openRepo()} data-testid="open-repo">
            {translate('cmd.console.openRepo')}
          </Button>
        </Box>
        <TextField
          label={translate('cmd.console.command')}
          value={command}
          onChange={(e) => setCommand(e.target.value)}
          slotProps={{ htmlInput: { 'data-testid': 'command', spellCheck: false } }}
        />
        <TextField
          label={translate('cmd.console.args')}
          value={argsText}
          multiline
          minRows={2}
          onChange={(e) => setArgsText(e.target.value)}
          slotProps={{ htmlInput: { 'data-testid': 'args', spellCheck: false } }}
        />
        <Box>
          <Button variant="contained" disabled={busy} onClick={() => void run()} data-testid="run">
            {translate(busy ? 'cmd.console.running' : 'cmd.console.run')}
          </Button>
        </Box>
        <ErrorBanner error={error} onClose={() => setError(null)} />
        {result !== null && (
          <Box>
            <Typography variant="subtitle2">{translate('cmd.console.result')}</Typography>
            <Box
              component="pre"
              data-testid="result"
              sx={{ fontFamily: 'JetBrains Mono, monospace', fontSize: '0.75rem', whiteSpace: 'pre-wrap', m: 0, maxHeight: 420, overflow: 'auto' }}
            >
              {result}
            </Box>
          </Box>
        )}
      </CardContent>
    </Card>
  );
}
