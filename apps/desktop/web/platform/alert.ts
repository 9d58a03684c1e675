// Alert dialogs as a native confirmation box of the host.
import type { HostBridge } from "../host/bridge";

export interface AlertButton {
  readonly text?: string;
  readonly style?: "default" | "cancel" | "destructive";
  readonly onPress?: () => void;
}

export interface AlertFacility {
  alert(title: string, message?: string, buttons?: readonly AlertButton[]): void;
}

export interface ConfirmActionArgs {
  readonly title: string;
  readonly message: string;
  readonly accept: string;
  readonly cancel: string | null;
}

/** The box the host shows for an alert: the first non-cancel button accepts, the first cancel one cancels. */
export function confirmActionArgs(
  title: string,
  message: string | undefined,
  buttons: readonly AlertButton[] = [],
): { args: ConfirmActionArgs; acceptButton?: AlertButton; cancelButton?: AlertButton } {
  const acceptButton = buttons.find((button) => button.style !== "cancel");
  const cancelButton = buttons.find((button) => button.style === "cancel");
  return {
    args: {
      title,
      message: message ?? "",
      accept: acceptButton?.text ?? "OK",
      cancel: cancelButton ? (cancelButton.text ?? null) : null,
    },
    acceptButton,
    cancelButton,
  };
}

export function createAlert(bridge: () => HostBridge): AlertFacility {
  return {
    alert(title, message, buttons) {
      const { args, acceptButton, cancelButton } = confirmActionArgs(title, message, buttons);
      bridge()
        .invoke("confirm_action", { ...args })
        .then(
          (accepted) => (accepted === true ? acceptButton : cancelButton)?.onPress?.(),
          // A refused box (an over-long title, equal labels) runs no button.
          () => {},
        );
    },
  };
}
