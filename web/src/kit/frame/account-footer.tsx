import { LogIn, LogOut, Settings, type LucideIcon } from "lucide-react";
import { useRef, useState, type CSSProperties, type ReactNode } from "react";
import { cn } from "@/kit/cn";
import { useShellText } from "@/kit/text/shell-texts";
import { EscapeListener } from "./escape-listener";
import { initialOf } from "./initial";

export type FooterUser = { name: string; email: string; avatarUrl: string | null };
export type SignInAction = { label: string; busyLabel?: string; busy: boolean; onClick: () => void };

type AccountFooterProps = {
  user: FooterUser | null;
  signIn?: SignInAction;
  sub?: string;
  fallbackInitial: string;
  compact?: boolean;
  active?: boolean;
  onOpenSettings: () => void;
  onSignOut: () => void;
};

/** Gap between the rail's account button and the menu that opens beside it. */
const compactMenuOffset = 6;

export function AccountFooter({
  user,
  signIn,
  sub,
  fallbackInitial,
  compact = false,
  active = false,
  onOpenSettings,
  onSignOut,
}: AccountFooterProps) {
  const text = useShellText();
  const [open, setOpen] = useState(false);
  const [compactPlace, setCompactPlace] = useState<CSSProperties>();
  const button = useRef<HTMLButtonElement>(null);
  const shownName = user ? user.name || user.email : text("guest");

  const toggle = () => {
    if (!open && compact && button.current) {
      const box = button.current.getBoundingClientRect();
      setCompactPlace({
        position: "fixed",
        left: box.right + compactMenuOffset,
        bottom: window.innerHeight - box.bottom,
      });
    }
    setOpen(!open);
  };
  const close = () => setOpen(false);
  const choose = (action: () => void) => () => {
    close();
    action();
  };

  return (
    <div className={cn("vu-side-foot", compact && "vu-compact")}>
      <button
        ref={button}
        type="button"
        className={cn("vu-account", active && "on")}
        aria-haspopup="menu"
        aria-expanded={open}
        title={user?.email || shownName}
        data-testid="account-button"
        onClick={toggle}
      >
        <Avatar user={user} shownName={shownName} fallbackInitial={fallbackInitial} />
        <span className="vu-who">
          <span className="vu-name" data-testid="footer-name">
            {shownName}
          </span>
          <span className="vu-sub" data-testid="footer-sub">
            {sub || user?.email || ""}
          </span>
        </span>
      </button>
      {open && (
        <>
          <EscapeListener onEscape={close} />
          <div className="vu-menu-backdrop" data-testid="account-menu-backdrop" onClick={close} />
          <div className="vu-menu" role="menu" data-testid="account-menu" style={compact ? compactPlace : undefined}>
            {(user || signIn) && (
              <div className="vu-menu-email" data-testid="account-menu-email">
                {user ? user.email : text("signedOut")}
              </div>
            )}
            <MenuItem icon={Settings} testId="open-settings" onClick={choose(onOpenSettings)}>
              {text("settings")}
            </MenuItem>
            {user ? (
              <MenuItem icon={LogOut} separated testId="account-signout" onClick={choose(onSignOut)}>
                {text("logOut")}
              </MenuItem>
            ) : (
              signIn && (
                <MenuItem
                  icon={LogIn}
                  separated
                  testId="account-signin"
                  disabled={signIn.busy}
                  onClick={choose(signIn.onClick)}
                >
                  {signIn.busy ? (signIn.busyLabel ?? signIn.label) : signIn.label}
                </MenuItem>
              )
            )}
          </div>
        </>
      )}
    </div>
  );
}

type AvatarProps = { user: FooterUser | null; shownName: string; fallbackInitial: string };

/** A picture that fails to load gives way to the letter for good, without a message. */
function Avatar({ user, shownName, fallbackInitial }: AvatarProps) {
  const [pictureFailed, setPictureFailed] = useState(false);
  if (user?.avatarUrl && !pictureFailed) {
    return (
      <img
        className="vu-avatar vu-photo"
        src={user.avatarUrl}
        alt=""
        referrerPolicy="no-referrer"
        data-testid="avatar"
        onError={() => setPictureFailed(true)}
      />
    );
  }
  return (
    <span className="vu-avatar" data-testid="avatar">
      {user ? initialOf(shownName, fallbackInitial) : fallbackInitial}
    </span>
  );
}

type MenuItemProps = {
  icon: LucideIcon;
  separated?: boolean;
  testId: string;
  disabled?: boolean;
  onClick: () => void;
  children: ReactNode;
};

function MenuItem({ icon: Icon, separated = false, testId, disabled, onClick, children }: MenuItemProps) {
  return (
    <button
      type="button"
      role="menuitem"
      className={cn("vu-menu-item", separated && "vu-menu-sep")}
      data-testid={testId}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon size={15} aria-hidden />
      {children}
    </button>
  );
}
