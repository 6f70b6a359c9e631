interface ToastProps {
  message: string;
}

export default function Toast({ message }: ToastProps) {
  return (
    <div className={message ? "toast-notification visible" : "toast-notification"} role="status">
      {message}
    </div>
  );
}
